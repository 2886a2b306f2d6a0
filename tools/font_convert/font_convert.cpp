// Converts a 6x10 PCF font (gzip-compressed, as X11 installs it) into the
// glyph table of our screen: 256 glyphs of 10 row bytes, bit 5 the leftmost
// column. Developer tool; its output is committed as platform/font_6x10.cpp.
//
//   font_convert /usr/share/fonts/X11/misc/6x10-ISO8859-1.pcf.gz > platform/font_6x10.cpp
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH = 6;
constexpr int HEIGHT = 10;

constexpr uint32_t PCF_ACCELERATORS = 1 << 1;
constexpr uint32_t PCF_METRICS = 1 << 2;
constexpr uint32_t PCF_BITMAPS = 1 << 3;
constexpr uint32_t PCF_BDF_ENCODINGS = 1 << 5;
constexpr uint32_t PCF_BDF_ACCELERATORS = 1 << 8;
constexpr uint32_t PCF_COMPRESSED_METRICS = 0x100;
// This shares its value with PCF_METRICS, and PCF_BIT_MASK with PCF_BITMAPS. There is no clash:
// the table constants are compared with a table's type, the masks are tested in its format word.
constexpr uint32_t PCF_BYTE_MASK = 1 << 2;  // set: integers most significant byte first
constexpr uint32_t PCF_BIT_MASK = 1 << 3;   // set: bitmap bits most significant first

// Distances in pixels from the glyph's origin. The bitmap is right - left columns wide and ascent
// + descent rows high.
struct Metric {
  int left, right, width, ascent, descent;
};

// A bounds-checked reader over one table of the file.
struct Reader {
  const std::vector<uint8_t>& data;
  size_t pos;
  bool big_endian = false;
  // Goes false at the first read past the end of the file and stays so. Such reads return 0, which
  // lets main parse a whole table and test this once afterwards.
  bool ok = true;

  uint32_t u8() {
    if (pos >= data.size()) {
      ok = false;
      return 0;
    }
    return data[pos++];
  }
  uint32_t u16() {
    // Initializers in one declaration run left to right, so the bytes come in file order. Calls to
    // u8() inside a single expression would have no fixed order.
    uint32_t a = u8(), b = u8();
    return big_endian ? (a << 8 | b) : (b << 8 | a);
  }
  uint32_t u32() {
    uint32_t a = u8(), b = u8(), c = u8(), d = u8();
    return big_endian ? (a << 24 | b << 16 | c << 8 | d) : (d << 24 | c << 16 | b << 8 | a);
  }
  // The cast to int16_t extends the sign: 0xFFFF becomes -1, not 65535.
  int32_t s16() { return static_cast<int16_t>(u16()); }
  int32_t s32() { return static_cast<int32_t>(u32()); }
  // A table starts with its format word, always little-endian.
  uint32_t format() {
    big_endian = false;
    uint32_t f = u32();
    big_endian = (f & PCF_BYTE_MASK) != 0;
    return f;
  }
};

bool read_gz(const char* path, std::vector<uint8_t>& out) {
  gzFile file = gzopen(path, "rb");
  if (!file) return false;
  uint8_t buffer[8192];
  int n;
  while ((n = gzread(file, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + n);
  gzclose(file);
  // gzread returns 0 at the end of the data and a negative number on an error, so a damaged file
  // is not taken for a short one.
  return n == 0;
}

int fail(const char* message) {
  std::fprintf(stderr, "font_convert: %s\n", message);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return fail("usage: font_convert FONT.pcf.gz");
  std::vector<uint8_t> file;
  if (!read_gz(argv[1], file)) return fail("cannot read the font file");
  if (file.size() < 8 || std::memcmp(file.data(), "\1fcp", 4) != 0) return fail("not a PCF font");

  // Starts after the four signature bytes. big_endian keeps its default here, as the table
  // directory is little-endian.
  Reader header{file, 4};
  uint32_t tables = header.u32();
  // Zero stands for "not found"; no table can start there, since the signature does.
  size_t metrics_at = 0, bitmaps_at = 0, encodings_at = 0, accel_at = 0;
  for (uint32_t t = 0; t < tables && header.ok; ++t) {
    uint32_t type = header.u32();
    header.u32();  // format, repeated in the table
    header.u32();  // size
    uint32_t offset = header.u32();
    if (type == PCF_METRICS) metrics_at = offset;
    if (type == PCF_BITMAPS) bitmaps_at = offset;
    if (type == PCF_BDF_ENCODINGS) encodings_at = offset;
    // The BDF accelerators win in either order: they overwrite what is there, while the plain ones
    // are taken only when nothing has been found yet.
    if (type == PCF_BDF_ACCELERATORS || (type == PCF_ACCELERATORS && !accel_at)) accel_at = offset;
  }
  if (!metrics_at || !bitmaps_at || !encodings_at || !accel_at) return fail("a needed table is missing");

  Reader accel{file, accel_at};
  accel.format();
  for (int i = 0; i < 8; ++i) accel.u8();
  int font_ascent = accel.s32();
  int font_descent = accel.s32();
  if (font_ascent + font_descent != HEIGHT) return fail("the font is not 10 pixels high");

  Reader metrics{file, metrics_at};
  uint32_t metrics_format = metrics.format();
  std::vector<Metric> metric;
  // Compressed metrics take one byte each, stored with 0x80 added: 0x86 means 6 and 0x7E means -2.
  // They also have no attributes field to step over.
  if (metrics_format & PCF_COMPRESSED_METRICS) {
    int count = metrics.s16();
    for (int i = 0; i < count; ++i) {
      Metric m;
      m.left = static_cast<int>(metrics.u8()) - 0x80;
      m.right = static_cast<int>(metrics.u8()) - 0x80;
      m.width = static_cast<int>(metrics.u8()) - 0x80;
      m.ascent = static_cast<int>(metrics.u8()) - 0x80;
      m.descent = static_cast<int>(metrics.u8()) - 0x80;
      metric.push_back(m);
    }
  } else {
    int count = metrics.s32();
    for (int i = 0; i < count; ++i) {
      Metric m;
      m.left = metrics.s16();
      m.right = metrics.s16();
      m.width = metrics.s16();
      m.ascent = metrics.s16();
      m.descent = metrics.s16();
      metrics.u16();  // attributes
      metric.push_back(m);
    }
  }

  Reader bitmaps{file, bitmaps_at};
  uint32_t bitmap_format = bitmaps.format();
  if (!(bitmap_format & PCF_BIT_MASK)) return fail("only most-significant-bit-first bitmaps are handled");
  // The drawing loop looks for column col in byte col / 8 of a row. With wider scan units that
  // holds only if their most significant byte comes first.
  if (((bitmap_format >> 4) & 3) != 0 && !(bitmap_format & PCF_BYTE_MASK))
    return fail("only byte-sized scan units are handled with little-endian bitmaps");
  // Rows are padded to a multiple of 1, 2, 4 or 8 bytes, chosen by the low two bits of the format.
  int glyph_pad = 1 << (bitmap_format & 3);
  int glyph_count = bitmaps.s32();
  std::vector<uint32_t> offsets(glyph_count);
  for (auto& o : offsets) o = bitmaps.u32();
  // One total size for each possible row padding; only the entry for this file's padding is used,
  // as a limit when drawing.
  uint32_t sizes[4];
  for (auto& s : sizes) s = bitmaps.u32();
  // The glyph offsets count from here, just after the sizes.
  size_t bitmap_data = bitmaps.pos;
  // Equal counts mean that an index below glyph_count is valid for both offsets and metric.
  if (!bitmaps.ok || glyph_count != static_cast<int>(metric.size())) return fail("bad bitmap table");

  Reader encodings{file, encodings_at};
  encodings.format();
  int min2 = encodings.s16(), max2 = encodings.s16();
  int min1 = encodings.s16(), max1 = encodings.s16();
  encodings.s16();  // default char
  if (min1 != 0 || max1 != 0) return fail("expected a single-byte encoding");
  std::vector<int> glyph_of(256, -1);
  for (int c = min2; c <= max2; ++c) {
    uint32_t index = encodings.u16();
    // The index is read before the test so that the reader moves on for skipped codes too. 0xFFFF
    // marks a code without a glyph, which keeps its -1 and ends up blank.
    if (c < 256 && index != 0xFFFF) glyph_of[c] = static_cast<int>(index);
  }
  if (!encodings.ok || !metrics.ok) return fail("truncated font");

  uint8_t table[256][HEIGHT] = {};
  for (int c = 0; c < 256; ++c) {
    int g = glyph_of[c];
    if (g < 0 || g >= glyph_count) continue;
    const Metric& m = metric[g];
    // Whole bytes for the pixels, then rounded up to the padding: 6 columns need (6 + 7) / 8 = 1
    // byte, and with a padding of 4 the row takes (1 + 3) / 4 * 4 = 4.
    int row_bytes = ((m.right - m.left + 7) / 8 + glyph_pad - 1) / glyph_pad * glyph_pad;
    size_t base = bitmap_data + offsets[g];
    for (int r = 0; r < m.ascent + m.descent; ++r) {
      // Lines the glyph up on the common baseline: with a font ascent of 8 and a glyph ascent of
      // 5, its first row lands on screen row 3. Rows outside the cell are dropped.
      int y = font_ascent - m.ascent + r;
      if (y < 0 || y >= HEIGHT) continue;
      for (int col = 0; col < m.right - m.left; ++col) {
        size_t at = base + static_cast<size_t>(r) * row_bytes + col / 8;
        if (at >= file.size() || at >= bitmap_data + sizes[bitmap_format & 3]) return fail("glyph outside the bitmaps");
        if (!(file[at] & (0x80 >> (col % 8)))) continue;
        int x = m.left + col;
        // Column 0 sets bit 5 (0x20) and column 5 sets bit 0. left may be negative or the glyph
        // too wide, so x is checked before the shift.
        if (x >= 0 && x < WIDTH) table[c][y] |= static_cast<uint8_t>(1 << (WIDTH - 1 - x));
      }
    }
  }

  // 127 to 160 are blank on our screen (control codes and the no-break space).
  for (int c = 127; c <= 160; ++c) std::memset(table[c], 0, HEIGHT);
  // Glyph 0 is a dotted box, whatever the font has there.
  static const uint8_t dotted_box[HEIGHT] = {0x00, 0x2A, 0x00, 0x22, 0x00, 0x22, 0x00, 0x2A, 0x00, 0x00};
  std::memcpy(table[0], dotted_box, HEIGHT);

  bool glyph1_visible = false;
  // The last check that can fail. Output starts only after it, so a rejected font prints no part
  // of a table.
  for (int r = 0; r < HEIGHT; ++r) glyph1_visible |= table[1][r] != 0;
  if (!glyph1_visible) return fail("glyph 1 (shown for tabs) is blank in this font");

  std::printf(
      "// The 6x10 font of the screen: 256 glyphs indexed by ISO 8859-1 code, ten\n"
      "// row bytes each, bit 5 the leftmost column.\n"
      "//\n"
      "// Converted by tools/font_convert from 6x10-ISO8859-1.pcf.gz, the \"misc-fixed\"\n"
      "// 6x10 font of X11 (Debian's xfonts-base, font-misc-misc), which is in the\n"
      "// public domain (\"Public domain font.  Share and enjoy.\"). Glyphs 127-160 are\n"
      "// blank and glyph 0 is a dotted box of our own; 1-31 are the font's\n"
      "// line-drawing and control-character pictures.\n"
      "#include \"platform/font_6x10.h\"\n\n"
      "const uint8_t font_6x10_glyphs[FONT_6X10_BYTES] = {\n");
  for (int c = 0; c < 256; ++c) {
    std::printf("    ");
    for (int r = 0; r < HEIGHT; ++r) std::printf("0x%02X,%s", table[c][r], r + 1 < HEIGHT ? " " : "");
    // Control codes would break the generated comment (code 10 is a line feed), and codes from 127
    // up are not printable ASCII, so these show their number alone.
    if (c >= 32 && c < 127 && c != '\\')
      std::printf("  // %3d '%c'\n", c, c);
    else
      std::printf("  // %3d\n", c);
  }
  std::printf("};\n");
  return 0;
}
