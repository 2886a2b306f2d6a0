#include "platform/lcd_picture.h"

#include <SDL.h>

#include <cstring>

Colour lcd_background_colour;
Colour lcd_pixel_colour;

void set_lcd_colours() {
  lcd_background_colour = map_rgb(181, 211, 242);
  lcd_pixel_colour = map_rgb(0, 0, 0);
}

void clear_to_emulation_background() { fill_and_present_twice(lcd_background_colour); }

namespace {

constexpr LcdPlacement placements[4] = {
    {80, 56, 240, 128, true},
    {0, 13, 400, 214, true},
    {50, 40, 300, 160, true},
    {0, 0, 400, 240, false},
};

constexpr int GROUPS = LCD_PICTURE_WIDTH / 8;  // eight LCD pixels are one group

// Where SDL_SoftStretch takes the source of each of `out_length` pixels
// from: its 16.16 stepping, so that every pixel lands where it always did.
void stretch_sources(int in_length, int out_length, int16_t* source) {
  int32_t position = 0x10000;
  int32_t increment = (in_length << 16) / out_length;
  int next = 0;
  for (int i = 0; i < out_length; ++i) {
    while (position >= 0x10000) {
      ++next;
      position -= 0x10000;
    }
    source[i] = static_cast<int16_t>(next - 1);
    position += increment;
  }
}

// A render mode's mapping. The screen columns of one group are a run of at
// most 16 (no mode more than doubles); for each of the 256 ways the group's
// eight pixels can be lit, `pattern` holds which of the run's pixels are lit.
struct Mapping {
  bool built = false;
  int16_t first_column[GROUPS];
  uint8_t column_count[GROUPS];
  uint16_t pattern[GROUPS][256];
  int16_t source_row[SCREEN_HEIGHT];
  int16_t source_column[SCREEN_WIDTH];
};
Mapping mappings[4];

const Mapping& mapping_for(int mode) {
  Mapping& m = mappings[mode];
  if (m.built) return m;
  const LcdPlacement& p = placements[mode];
  int16_t* source_column = m.source_column;
  stretch_sources(LCD_PICTURE_WIDTH, p.w, source_column);
  stretch_sources(LCD_PICTURE_HEIGHT, p.h, m.source_row);
  int column = 0;
  for (int g = 0; g < GROUPS; ++g) {
    m.first_column[g] = static_cast<int16_t>(column);
    int count = 0;
    while (column + count < p.w && source_column[column + count] / 8 == g) ++count;
    m.column_count[g] = static_cast<uint8_t>(count);
    for (int lit = 0; lit < 256; ++lit) {
      uint16_t bits = 0;
      for (int j = 0; j < count; ++j)
        if (lit >> (source_column[column + j] - 8 * g) & 1) bits |= static_cast<uint16_t>(1u << j);
      m.pattern[g][lit] = bits;
    }
    column += count;
  }
  m.built = true;
  return m;
}

// Eight screen pixels for each byte of pattern bits, bit k giving pixel k.
Colour colours[256][8];
Colour colours_lit = 0, colours_unlit = 0;
bool colours_built = false;

void build_colours(Colour lit, Colour unlit) {
  if (colours_built && lit == colours_lit && unlit == colours_unlit) return;
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) colours[b][k] = (b >> k & 1) ? lit : unlit;
  colours_lit = lit;
  colours_unlit = unlit;
  colours_built = true;
}

// The 256 shades from unlit to lit, mixed channel by channel.
Colour shades[256];
Colour shades_lit = 0, shades_unlit = 0;
bool shades_built = false;

void build_shades(Colour lit, Colour unlit) {
  if (shades_built && lit == shades_lit && unlit == shades_unlit) return;
  uint8_t r0, g0, b0, r1, g1, b1;
  SDL_GetRGB(unlit, ScreenSurface->format, &r0, &g0, &b0);
  SDL_GetRGB(lit, ScreenSurface->format, &r1, &g1, &b1);
  auto mix = [](int from, int to, int share) { return static_cast<uint8_t>(from + ((to - from) * share + 127) / 255); };
  for (int s = 0; s < 256; ++s)
    shades[s] = static_cast<Colour>(SDL_MapRGB(ScreenSurface->format, mix(r0, r1, s), mix(g0, g1, s), mix(b0, b1, s)));
  // The ends are the two colours exactly, whatever the format's rounding.
  shades[0] = unlit;
  shades[255] = lit;
  shades_lit = lit;
  shades_unlit = unlit;
  shades_built = true;
}

// Bit i set when LCD pixel i of the eight is lit (not 0).
inline unsigned lit_bits(const uint8_t* eight) {
  uint64_t v;
  std::memcpy(&v, eight, 8);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  // The values are at most 3: one bit per byte says lit, then a multiply
  // gathers the eight bits into the top byte without carries.
  v = (v | v >> 1) & 0x0101010101010101ull;
  return static_cast<unsigned>((v * 0x0102040810204080ull) >> 56);
}

inline Colour* screen_row(int y) {
  return reinterpret_cast<Colour*>(static_cast<uint8_t*>(ScreenSurface->pixels) + y * ScreenSurface->pitch);
}

void draw_row(const uint8_t* pixels, Colour* out, const Mapping& m) {
  // Each group writes its whole run of sixteen, the next one overwrites the
  // excess; the last group writes exactly its own pixels.
  for (int g = 0; g < GROUPS - 1; ++g) {
    uint16_t bits = m.pattern[g][lit_bits(pixels + 8 * g)];
    Colour* o = out + m.first_column[g];
    std::memcpy(o, colours[bits & 0xFF], sizeof colours[0]);
    std::memcpy(o + 8, colours[bits >> 8], sizeof colours[0]);
  }
  constexpr int g = GROUPS - 1;
  uint16_t bits = m.pattern[g][lit_bits(pixels + 8 * g)];
  Colour* o = out + m.first_column[g];
  for (int j = 0; j < m.column_count[g]; ++j) o[j] = (bits >> j & 1) ? colours_lit : colours_unlit;
}

void fill_rows(int y0, int y1, int x0, int x1, Colour colour) {
  for (int y = y0; y < y1; ++y) {
    Colour* row = screen_row(y);
    for (int x = x0; x < x1; ++x) row[x] = colour;
  }
}

void draw_border(const LcdPlacement& p, Colour colour) {
  fill_rows(0, p.y, 0, SCREEN_WIDTH, colour);
  fill_rows(p.y + p.h, SCREEN_HEIGHT, 0, SCREEN_WIDTH, colour);
  fill_rows(p.y, p.y + p.h, 0, p.x, colour);
  fill_rows(p.y, p.y + p.h, p.x + p.w, SCREEN_WIDTH, colour);
}

bool any_row_changed(const uint8_t* rows_changed) {
  uint64_t any = 0;
  for (int r = 0; r < LCD_PICTURE_HEIGHT; r += 8) {
    uint64_t word;
    std::memcpy(&word, rows_changed + r, 8);
    any |= word;
  }
  return any != 0;
}

void draw_shade_row(const uint8_t* values, Colour* out, const Mapping& m) {
  Colour row[LCD_PICTURE_WIDTH];
  for (int x = 0; x < LCD_PICTURE_WIDTH; ++x) row[x] = shades[values[x]];
  const int16_t* source = m.source_column;
  int w = m.first_column[GROUPS - 1] + m.column_count[GROUPS - 1];
  for (int x = 0; x < w; ++x) out[x] = row[source[x]];
}

using RowDrawer = void (*)(const uint8_t*, Colour*, const Mapping&);

// Two-tone or shaded: the colours each needs, and how a row is drawn.
RowBand draw_rows(const uint8_t* pixels, uint8_t* rows_changed, int mode, bool whole, Colour lit, Colour unlit,
                  void (*build)(Colour, Colour), RowDrawer draw_row) {
  RowBand band;
  if (mode < 0 || mode > 3 || !ScreenSurface) return band;
  if (!whole && !any_row_changed(rows_changed)) return band;
  build(lit, unlit);
  const LcdPlacement* p = &placements[mode];
  const Mapping& m = mapping_for(mode);
  if (whole) {
    if (p->clear) draw_border(*p, unlit);
    band = {0, SCREEN_HEIGHT - 1};
  }
  for (int j = 0; j < p->h; ++j) {
    int source = m.source_row[j];
    if (!whole && !rows_changed[source]) continue;
    int y = p->y + j;
    Colour* out = screen_row(y) + p->x;
    if (j > 0 && m.source_row[j - 1] == source)
      std::memcpy(out, screen_row(y - 1) + p->x, static_cast<size_t>(p->w) * sizeof(Colour));
    else
      draw_row(pixels + source * LCD_PICTURE_WIDTH, out, m);
    if (band.empty()) band.first = y;
    if (y > band.last) band.last = y;
  }
  std::memset(rows_changed, 0, LCD_PICTURE_HEIGHT);
  return band;
}

}  // namespace

const LcdPlacement* lcd_placement(int mode) { return mode >= 0 && mode < 4 ? &placements[mode] : nullptr; }

RowBand draw_lcd_picture(const uint8_t* pixels, uint8_t* rows_changed, int mode, bool whole, Colour lit,
                         Colour unlit) {
  return draw_rows(pixels, rows_changed, mode, whole, lit, unlit, build_colours, draw_row);
}

RowBand draw_lcd_shades(const uint8_t* shades_in, uint8_t* rows_changed, int mode, bool whole, Colour lit,
                        Colour unlit) {
  return draw_rows(shades_in, rows_changed, mode, whole, lit, unlit, build_shades, draw_shade_row);
}
