#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <filesystem>
#include <vector>

#include "input/button_poll.h"
#include "platform/screen.h"
#include "input/onscreen_keyboard.h"
#include "platform/screenshot.h"
#include "platform/settings.h"
#include "../platform/screen_fixture.h"
#include "app/lcd_frame.h"
#include "input/dispatch.h"
#include "machine/lcd.h"
#include "platform/lcd_picture.h"
#include "machine/memory.h"

using host_test::pixel;

namespace {

class Lcd : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    if (!ram_buffer) {
      ASSERT_TRUE(setup_memory(256, 1048576));
    }
    std::memset(ram_buffer, 0, ram_size);
    setup_lcd();
    set_lcd_colours();
    release_all_keys();
    set_lcd_source(ram_buffer);
    settings.ti92_render_mode = 0;
    settings.ti92_view_fps = 0;
    settings.hhc_skip_max_frame = 0;
    settings.frame_skip_countdown = 0;
    screenshot_countdown = 0;
    sentinel = map_rgb(255, 0, 255);
    lit = lcd_pixel_colour;
    unlit = lcd_background_colour;
  }

  // The LCD's refresh as the tick's frame work runs it, without the pacing.
  static void refresh_and_show() {
    if (lcd_refresh()) show_lcd_frame();
  }

  void set_lcd_pixel(int x, int y, bool on) {
    uint8_t& byte = ram_buffer[y * 30 + x / 8];
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = on ? (byte | bit) : (byte & ~bit);
  }

  // One composed image: three refreshes, with the screen marked before, so
  // that a drawn picture shows. True when the image was drawn.
  bool compose() {
    fill_screen(sentinel);
    for (int i = 0; i < 3; ++i) refresh_and_show();
    return pixel(0, 0) != sentinel || pixel(80, 56) != sentinel;
  }

  // One composed image, with nothing else drawn on the screen.
  void compose_alone() {
    for (int i = 0; i < 3; ++i) refresh_and_show();
  }

  // The screen's memory read and written behind the primitives' back, as
  // the display's own picture would be: no mark.
  static Colour& raw(int x, int y) {
    return reinterpret_cast<Colour*>(static_cast<uint8_t*>(ScreenSurface->pixels) + y * ScreenSurface->pitch)[x];
  }

  Colour sentinel = 0, lit = 0, unlit = 0;
};

TEST_F(Lcd, EachRenderModePlacesThePicture) {
  // The four corner pixels of the LCD lit, everything else dark.
  set_lcd_pixel(0, 0, true);
  set_lcd_pixel(239, 0, true);
  set_lcd_pixel(0, 127, true);
  set_lcd_pixel(239, 127, true);
  struct Case {
    int mode, x, y, w, h;
  };
  for (Case k : {Case{0, 80, 56, 240, 128}, Case{1, 0, 13, 400, 214}, Case{2, 50, 40, 300, 160},
                 Case{3, 0, 0, 400, 240}}) {
    settings.ti92_render_mode = k.mode;
    ASSERT_TRUE(compose()) << k.mode;
    int right = k.x + k.w - 1, bottom = k.y + k.h - 1;
    EXPECT_EQ(pixel(k.x, k.y), lit) << k.mode;
    EXPECT_EQ(pixel(right, k.y), lit) << k.mode;
    EXPECT_EQ(pixel(k.x, bottom), lit) << k.mode;
    EXPECT_EQ(pixel(right, bottom), lit) << k.mode;
    EXPECT_EQ(pixel((k.x + right) / 2, (k.y + bottom) / 2), unlit) << k.mode;
    // The border around the picture is the background colour, not the mark.
    for (int y = 0; y < SCREEN_HEIGHT; ++y)
      for (int x = 0; x < SCREEN_WIDTH; ++x)
        if (x < k.x || x > right || y < k.y || y > bottom) {
          ASSERT_EQ(pixel(x, y), unlit) << k.mode;
        }
  }
}

TEST_F(Lcd, StretchedModesRepeatPixelsNearestNeighbour) {
  // Nearest-neighbour stretch of 240x128 to 400x240: LCD column 3 lies on
  // screen columns 5 to 6.67, LCD row 64 on rows 120 to 121.9; SDL's
  // stepping puts the lit pixel inside that cell, one or two pixels wide.
  settings.ti92_render_mode = 3;
  set_lcd_pixel(3, 64, true);
  ASSERT_TRUE(compose());
  std::vector<std::pair<int, int>> lit_pixels;
  for (int y = 0; y < SCREEN_HEIGHT; ++y)
    for (int x = 0; x < SCREEN_WIDTH; ++x)
      if (pixel(x, y) == lit) lit_pixels.push_back({x, y});
  ASSERT_FALSE(lit_pixels.empty());
  for (auto [x, y] : lit_pixels) {
    EXPECT_TRUE(x == 5 || x == 6) << x;
    EXPECT_TRUE(y == 120 || y == 121) << y;
  }
}

TEST_F(Lcd, UnknownRenderModeDrawsNoPictureButStillPresentsTheFigure) {
  settings.ti92_render_mode = 7;
  set_lcd_pixel(0, 0, true);
  compose();
  for (int y = 0; y < SCREEN_HEIGHT; y += 7)
    for (int x = 0; x < SCREEN_WIDTH; x += 7) ASSERT_EQ(pixel(x, y), sentinel);

  settings.ti92_view_fps = 1;
  compose();
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 18; ++x) ASSERT_TRUE(pixel(x, y) == lit || pixel(x, y) == unlit);
  EXPECT_EQ(pixel(18, 0), sentinel);
}

TEST_F(Lcd, UnchangedPictureIsNeitherDrawnNorPresented) {
  settings.ti92_render_mode = 3;
  set_lcd_pixel(10, 20, true);
  ASSERT_TRUE(compose());
  compose_alone();  // the picture is the display's own now
  uint32_t presents = ScreenPresents;
  raw(200, 200) = sentinel;
  compose_alone();
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents);
  EXPECT_EQ(raw(200, 200), sentinel);

  // A changed row is drawn and shown; the rest is left as it is.
  set_lcd_pixel(10, 20, false);
  EXPECT_EQ(raw(17, 38), lit);
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents + 1);
  EXPECT_EQ(raw(17, 38), unlit);
  EXPECT_EQ(raw(200, 200), sentinel);
}

TEST_F(Lcd, WhatOthersDrewIsCoveredByThePictureAgain) {
  settings.ti92_render_mode = 0;
  set_lcd_pixel(0, 0, true);
  struct Case {
    const char* what;
    std::function<void()> draw;
  };
  for (const Case& k : std::vector<Case>{
           {"a menu, closing", [] {
              show_menu_background();
              draw_text(80, 56, "menu", map_rgb(255, 255, 0));
              present_screen();
              clear_to_emulation_background();
            }},
           {"a rectangle", [&] { fill_rect(70, 50, 30, 30, sentinel, 0); }},
           {"a glyph", [&] { draw_glyph(78, 55, sentinel, sentinel, 'A', 1, 1); }},
           {"the background picture", [] { show_help_background(); }},
       }) {
    compose_alone();
    compose_alone();
    uint32_t presents = ScreenPresents;
    k.draw();
    uint32_t drawn = ScreenPresents;
    compose_alone();
    EXPECT_EQ(ScreenPresents, drawn + 1) << k.what;
    EXPECT_GE(ScreenPresents, presents + 1) << k.what;
    EXPECT_EQ(raw(80, 56), lit) << k.what;
    EXPECT_EQ(raw(81, 56), unlit) << k.what;
    EXPECT_EQ(raw(79, 55), unlit) << k.what;
  }
}

TEST_F(Lcd, KeyboardOverlayIsShownEachTimeAndRemovedWhenItCloses) {
  settings.ti92_render_mode = 3;
  compose_alone();
  compose_alone();
  uint32_t presents = ScreenPresents;
  keyboard_active = true;
  compose_alone();
  compose_alone();
  // Shown every time: the keyboard may change while the LCD does not.
  EXPECT_EQ(ScreenPresents, presents + 2);
  // Whatever lay over the picture, drawn with the primitives or not.
  raw(200, 200) = sentinel;
  keyboard_active = false;
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents + 3);
  EXPECT_EQ(raw(200, 200), unlit);
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents + 3);
}

TEST_F(Lcd, AWindowThatLostItsPictureGetsItWhole) {
  settings.ti92_render_mode = 3;
  compose_alone();
  compose_alone();
  uint32_t presents = ScreenPresents;
  raw(200, 200) = sentinel;
  SDL_Event expose{};
  expose.type = SDL_VIDEOEXPOSE;
  ASSERT_EQ(SDL_PushEvent(&expose), 0);
  ButtonSample sample;
  poll_buttons(&sample);
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents + 1);
  EXPECT_EQ(raw(200, 200), unlit);
}

TEST_F(Lcd, ChangingFpsFigureIsShownAndAStillOneIsNot) {
  settings.ti92_render_mode = 0;
  settings.ti92_view_fps = 1;
  // The figure changes only at the turn of a second: once one has passed,
  // it stands still for the next.
  SDL_Delay(1010);
  compose_alone();
  fps_value = 5;
  compose_alone();
  compose_alone();
  auto figure = [&] {
    std::vector<Colour> area;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 18; ++x) area.push_back(raw(x, y));
    return area;
  };
  std::vector<Colour> five = figure();
  uint32_t presents = ScreenPresents;
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents);
  fps_value = 17;
  compose_alone();
  EXPECT_EQ(ScreenPresents, presents + 1);
  EXPECT_NE(figure(), five);
  fps_value = 5;
  compose_alone();
  EXPECT_EQ(figure(), five);
}

TEST_F(Lcd, ThreeSnapshotsMakeOneImage) {
  fill_screen(sentinel);
  // Pixel a is lit in the second snapshot only, pixel b in none.
  refresh_and_show();
  EXPECT_EQ(pixel(80, 56), sentinel);
  set_lcd_pixel(10, 20, true);
  refresh_and_show();
  set_lcd_pixel(10, 20, false);
  EXPECT_EQ(pixel(80, 56), sentinel);
  refresh_and_show();
  EXPECT_EQ(pixel(90, 76), lit);
  EXPECT_EQ(pixel(91, 76), unlit);
  EXPECT_EQ(LcdPixels[20 * 240 + 10], 1);

  // A pixel lit in all three counts 3, still drawn black.
  set_lcd_pixel(11, 20, true);
  ASSERT_TRUE(compose());
  EXPECT_EQ(LcdPixels[20 * 240 + 11], 3);
  EXPECT_EQ(LcdPixels[20 * 240 + 10], 0);
  EXPECT_EQ(pixel(91, 76), lit);
  EXPECT_EQ(pixel(90, 76), unlit);
}

TEST_F(Lcd, FrameSkipDrawsOneImageThenSkipsTheSetting) {
  struct Case {
    int skip;
    std::vector<bool> drawn;
  };
  for (const Case& k : {Case{0, {true, true, true, true}}, Case{1, {true, false, true, false, true}},
                        Case{2, {true, false, false, true, false, false, true}}, Case{-3, {true, true, true}}}) {
    settings.hhc_skip_max_frame = k.skip;
    settings.frame_skip_countdown = 0;
    std::vector<bool> drawn;
    for (size_t i = 0; i < k.drawn.size(); ++i) drawn.push_back(compose());
    EXPECT_EQ(drawn, k.drawn) << "skip " << k.skip;
  }
}

TEST_F(Lcd, FpsCountsSkippedImagesToo) {
  settings.ti92_view_fps = 1;
  settings.hhc_skip_max_frame = 1;
  // Start a fresh second, then compose ten images within it.
  SDL_Delay(1010);
  compose();
  for (int i = 0; i < 9; ++i) compose();
  SDL_Delay(1010);
  compose();
  EXPECT_EQ(fps_value, 10);
}

TEST_F(Lcd, BlockPastTheEndOfRamWrapsRound) {
  // The port value 0xFFFF puts the block 8 bytes before the end of RAM's
  // second repetition.
  set_lcd_source(ram_buffer + 8 * 0xFFFF);
  ram_buffer[ram_size - 8] = 0x80;  // pixel 0
  ram_buffer[0] = 0x80;             // byte 8: pixel 64
  ASSERT_TRUE(compose());
  EXPECT_EQ(LcdPixels[0], 3);
  EXPECT_EQ(LcdPixels[64], 3);
  EXPECT_EQ(LcdPixels[1], 0);
  EXPECT_EQ(pixel(80, 56), lit);
  EXPECT_EQ(pixel(144, 56), lit);

  // An ordinary block starts where the ports say.
  set_lcd_source(ram_buffer + 30);
  ram_buffer[30] = 0x01;
  ASSERT_TRUE(compose());
  EXPECT_EQ(LcdPixels[0], 0);
  EXPECT_EQ(LcdPixels[7], 3);
  EXPECT_EQ(LcdPixels[64], 0);
}

TEST_F(Lcd, ScreenshotFollowsTheTenthShownPicture) {
  std::filesystem::remove_all("scr");
  std::filesystem::create_directory("scr");
  screenshot_counter = 4;
  screenshot_countdown = 10;
  settings.hhc_skip_max_frame = 1;
  for (int i = 0; i < 17; ++i) compose();  // nine shown, eight skipped
  EXPECT_FALSE(std::filesystem::exists("scr/screenshot_4.png"));
  EXPECT_EQ(screenshot_countdown, 1);
  compose();  // skipped: no picture, no count
  compose();
  EXPECT_EQ(screenshot_countdown, 0);
  EXPECT_TRUE(std::filesystem::exists("scr/screenshot_4.png"));
  EXPECT_EQ(screenshot_counter, 5);
}

}  // namespace
