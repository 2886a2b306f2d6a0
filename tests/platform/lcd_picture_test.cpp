// The LCD picture drawn by our own code must be, pixel for pixel, what
// filling the border and SDL_SoftStretch from the LCD surface gave.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/lcd_picture.h"
#include "platform/screen.h"
#include "screen_fixture.h"

namespace {

using Pixels = std::vector<uint8_t>;

struct Content {
  const char* name;
  std::function<uint8_t(int x, int y)> value;  // 0 unlit, 1-3 lit
};

// Order matters to the callers: the changed-rows test goes from each entry to the next one, and
// the last test takes entry 1, the fully lit picture.
const std::vector<Content>& contents() {
  static const std::vector<Content> all = {
      {"clear", [](int, int) { return 0; }},
      {"lit", [](int, int) { return 3; }},
      {"columns", [](int x, int) { return x % 2; }},
      {"rows", [](int, int y) { return (y % 3 == 0) * 2; }},
      {"checkers", [](int x, int y) { return (x + y) % 2; }},
      {"corners and one", [](int x, int y) {
         // The remainders are zero only at x = 0 and 239 and at y = 0 and 127, the four corners.
         // The pixel at (3, 64) is the extra one.
         return (x % 239 == 0 && y % 127 == 0) || (x == 3 && y == 64) ? 1 : 0;
       }},
      {"noise", [](int x, int y) {
         // A fixed hash of the coordinates, so a failure repeats from run to run. The unsigned
         // products wrap, and the top two bits give a value from 0 to 3.
         uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u;
         h *= 2654435761u;
         return static_cast<uint8_t>(h >> 30);
       }},
  };
  return all;
}

// One byte per LCD pixel, row after row without padding, which is the layout draw_lcd_picture is
// handed through data().
Pixels make(const Content& c) {
  Pixels p(LCD_PICTURE_WIDTH * LCD_PICTURE_HEIGHT);
  for (int y = 0; y < LCD_PICTURE_HEIGHT; ++y)
    for (int x = 0; x < LCD_PICTURE_WIDTH; ++x) p[y * LCD_PICTURE_WIDTH + x] = c.value(x, y);
  return p;
}

class LcdPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    lit = map_rgb(0, 0, 0);
    unlit = map_rgb(181, 211, 242);
    sentinel = map_rgb(255, 0, 255);
    // The reference takes the screen's own depth and masks, so that pixels can be compared as raw
    // Colour values and SDL can stretch between surfaces of one format.
    const SDL_PixelFormat* f = ScreenSurface->format;
    reference = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, f->BitsPerPixel, f->Rmask,
                                     f->Gmask, f->Bmask, 0);
    ASSERT_NE(reference, nullptr);
  }
  void TearDown() override { SDL_FreeSurface(reference); }

  static Colour at(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<const Colour*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
  }
  static void fill(SDL_Surface* s, Colour c) {
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x)
        reinterpret_cast<Colour*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = c;
  }

  // What the display drew before: the border filled, then the LCD surface
  // stretched with SDL onto the mode's rectangle.
  void draw_reference(const Pixels& pixels, int mode) {
    const LcdPlacement& p = *lcd_placement(mode);
    // A mode that does not clear its border must leave there what was on the screen. The sentinel
    // stands for that, and the whole-picture test fills the screen with it before drawing.
    fill(reference, p.clear ? unlit : sentinel);
    for (int y = 0; y < LCD_PICTURE_HEIGHT; ++y)
      for (int x = 0; x < LCD_PICTURE_WIDTH; ++x)
        reinterpret_cast<Colour*>(static_cast<uint8_t*>(LcdSurface->pixels) + y * LcdSurface->pitch)[x] =
            pixels[y * LCD_PICTURE_WIDTH + x] ? lit : unlit;
    SDL_Rect source = {0, 0, LCD_PICTURE_WIDTH, LCD_PICTURE_HEIGHT};
    SDL_Rect target = {static_cast<Sint16>(p.x), static_cast<Sint16>(p.y), static_cast<Uint16>(p.w),
                       static_cast<Uint16>(p.h)};
    ASSERT_EQ(SDL_SoftStretch(LcdSurface, &source, reference, &target), 0);
  }

  // The first pixel where the screen differs from the reference, or "".
  std::string first_difference() {
    // Scans row by row from the top left, so the position reported is the topmost difference. An
    // empty string means the surfaces agree over the whole screen.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x)
        if (at(ScreenSurface, x, y) != at(reference, x, y)) {
          char where[32];
          std::snprintf(where, sizeof where, "(%d, %d)", x, y);
          return where;
        }
    return "";
  }

  Colour lit = 0, unlit = 0, sentinel = 0;
  SDL_Surface* reference = nullptr;
};

TEST_F(LcdPicture, WholePictureIsWhatSoftStretchDrew) {
  for (int mode = 0; mode < 4; ++mode) {
    for (const Content& c : contents()) {
      Pixels pixels = make(c);
      draw_reference(pixels, mode);
      fill(ScreenSurface, sentinel);
      uint8_t changed[LCD_PICTURE_HEIGHT] = {};
      // No row is flagged here, so the picture appears only because the fourth argument asks for
      // all of it.
      RowBand band = draw_lcd_picture(pixels.data(), changed, mode, true, lit, unlit);
      EXPECT_EQ(first_difference(), "") << "mode " << mode << ", " << c.name;
      // A full draw reports the whole height of the screen, even in a mode whose rectangle is
      // smaller or whose border is left alone.
      EXPECT_EQ(band.first, 0);
      EXPECT_EQ(band.last, SCREEN_HEIGHT - 1);
    }
  }
}

TEST_F(LcdPicture, ChangedRowsAloneAreDrawnAndGiveTheSamePicture) {
  for (int mode = 0; mode < 4; ++mode) {
    const LcdPlacement& p = *lcd_placement(mode);
    const std::vector<Content>& all = contents();
    // Each content is followed by its neighbour in the list. Seven entries make six pairs for each
    // mode.
    for (size_t k = 0; k + 1 < all.size(); ++k) {
      Pixels before = make(all[k]), after = make(all[k + 1]);
      uint8_t changed[LCD_PICTURE_HEIGHT] = {};
      draw_lcd_picture(before.data(), changed, mode, true, lit, unlit);
      // Only rows 5 and 100 of the new content, each flagged.
      Pixels now = before;
      for (int row : {5, 100}) {
        // Just these two rows are taken over, so the flags name every row in which now can differ
        // from before.
        std::memcpy(&now[row * LCD_PICTURE_WIDTH], &after[row * LCD_PICTURE_WIDTH], LCD_PICTURE_WIDTH);
        changed[row] = 1;
      }
      // A mark outside the changed rows shows what was left alone.
      Colour* untouched = reinterpret_cast<Colour*>(static_cast<uint8_t*>(ScreenSurface->pixels) +
                                                    (p.y + p.h / 2) * ScreenSurface->pitch) + p.x;
      // The mark lies at half the height of the rectangle, around LCD row 64, well away from rows
      // 5 and 100. Its old colour has to be put back before the comparison with the reference,
      // which would otherwise report the mark.
      Colour kept = *untouched;
      *untouched = sentinel;
      RowBand band = draw_lcd_picture(now.data(), changed, mode, false, lit, unlit);
      EXPECT_EQ(*untouched, sentinel) << "mode " << mode;
      *untouched = kept;
      draw_reference(now, mode);
      EXPECT_EQ(first_difference(), "") << "mode " << mode << ", " << all[k].name << " then " << all[k + 1].name;
      // The band spans the screen rows of LCD rows 5 and 100, no more.
      EXPECT_GE(band.first, p.y + 5 * p.h / LCD_PICTURE_HEIGHT - 1) << "mode " << mode;
      // With a rectangle 240 rows high, LCD row 5 starts at 5 * 240 / 128 = 9, so the band may
      // start from 8 to 10 rows below p.y. Row 100 ends before 101 * 240 / 128 = 189, so the band
      // may end from 187 to 189 below it. The slack allows for rounding in the stretch.
      EXPECT_LE(band.first, p.y + 5 * p.h / LCD_PICTURE_HEIGHT + 1) << "mode " << mode;
      EXPECT_GE(band.last, p.y + 101 * p.h / LCD_PICTURE_HEIGHT - 2) << "mode " << mode;
      EXPECT_LE(band.last, p.y + 101 * p.h / LCD_PICTURE_HEIGHT) << "mode " << mode;
      // Drawing uses the flags up: both rows set above must read 0 again, or the next partial draw
      // would repeat them.
      for (uint8_t flag : changed) ASSERT_EQ(flag, 0);
    }
  }
}

TEST_F(LcdPicture, NothingFlaggedOrAnUnknownModeDrawsNothing) {
  Pixels pixels = make(contents()[1]);
  uint8_t changed[LCD_PICTURE_HEIGHT] = {};
  fill(ScreenSurface, sentinel);
  EXPECT_TRUE(draw_lcd_picture(pixels.data(), changed, 3, false, lit, unlit).empty());
  // A row is flagged and a full draw is requested, so only the mode number can be the reason that
  // nothing is drawn. The call before it used a valid mode with no flags.
  changed[7] = 1;
  EXPECT_TRUE(draw_lcd_picture(pixels.data(), changed, 7, true, lit, unlit).empty());
  EXPECT_TRUE(draw_lcd_picture(pixels.data(), changed, -1, true, lit, unlit).empty());
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x) ASSERT_EQ(at(ScreenSurface, x, y), sentinel);
}

}  // namespace
