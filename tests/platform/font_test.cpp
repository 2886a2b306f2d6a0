// The font table against its source, the X11 6x10 font, read by FreeType
// rather than by our converter, so that a fault in either shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/font_6x10.h"

#ifdef POCKET92_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

const char* const SOURCE_FONT = "/usr/share/fonts/X11/misc/6x10-ISO8859-1.pcf.gz";

// Glyphs 0 and 133 (an ellipsis) are our own; the rest of 127-160 is blank.
bool from_the_font(int code) { return code != 0 && (code < 127 || code > 160); }

TEST(Font6x10, EveryGlyphIsTheSourceFontsBitmap) {
#ifndef POCKET92_HAVE_FREETYPE
  GTEST_SKIP() << "built without FreeType (libfreetype-dev), which reads the source font";
#else
  if (!std::filesystem::exists(SOURCE_FONT)) GTEST_SKIP() << SOURCE_FONT << " is missing (Debian's xfonts-base)";
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face face;
  ASSERT_EQ(FT_New_Face(library, SOURCE_FONT, 0, &face), 0);
  ASSERT_GT(face->num_fixed_sizes, 0);
  ASSERT_EQ(FT_Select_Size(face, 0), 0);
  // The cell's baseline: ascent 8, descent 2.
  const int ascent = static_cast<int>(face->size->metrics.ascender >> 6);
  // Metrics come in 26.6 fixed point, so the shift by 6 above gives whole pixels. With a baseline
  // 8 rows down, a glyph whose bitmap_top is 7 starts in row 8 - 7 = 1 of the cell.
  ASSERT_EQ(ascent, 8);

  int differing = 0;
  for (int code = 0; code < 256; code++) {
    uint8_t want[FONT_6X10_HEIGHT] = {};
    if (from_the_font(code)) {
      ASSERT_EQ(FT_Load_Char(face, static_cast<FT_ULong>(code), FT_LOAD_DEFAULT | FT_LOAD_MONOCHROME | FT_LOAD_RENDER), 0)
          << code;
      const FT_GlyphSlot g = face->glyph;
      ASSERT_EQ(g->bitmap.pixel_mode, FT_PIXEL_MODE_MONO) << code;
      for (unsigned r = 0; r < g->bitmap.rows; r++) {
        int y = ascent - g->bitmap_top + static_cast<int>(r);
        for (unsigned c = 0; c < g->bitmap.width; c++) {
          int x = g->bitmap_left + static_cast<int>(c);
          // Monochrome rows are pitch bytes apart, with the leftmost pixel in the top bit: column
          // 9 is byte 1, mask 0x40.
          bool on = g->bitmap.buffer[r * static_cast<unsigned>(g->bitmap.pitch) + c / 8] & (0x80 >> (c % 8));
          if (!on) continue;
          ASSERT_TRUE(x >= 0 && x < FONT_6X10_WIDTH && y >= 0 && y < FONT_6X10_HEIGHT) << code << " reaches outside the cell";
          // The table keeps a row in the low six bits of a byte, leftmost pixel highest: x = 0
          // sets 0x20 and x = 5 sets 0x01.
          want[y] |= static_cast<uint8_t>(1 << (5 - x));
        }
      }
    }
    // Only our own two glyphs are passed over. The other codes from 127 to 160 are still compared,
    // against a want left at zero, so they have to be blank in the table.
    if (code == 0 || code == FONT_ELLIPSIS_GLYPH) continue;
    for (int row = 0; row < FONT_6X10_HEIGHT; row++) {
      uint8_t got = font_6x10_glyphs[code * FONT_6X10_HEIGHT + row];
      // The count goes up only on a mismatch, after the comparison with 10, so ten rows are
      // printed while the total stays complete.
      if (got != want[row] && differing++ < 10)
        ADD_FAILURE() << "glyph " << code << " row " << row << ": table 0x" << std::hex << int(got) << ", font 0x"
                      << int(want[row]);
    }
  }
  EXPECT_EQ(differing, 0);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
#endif
}

}  // namespace
