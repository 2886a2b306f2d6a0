// Menus under SDL's dummy driver: the screen opened in a copy of the build's
// data folder, buttons pushed into SDL's queue as the console's key events,
// and the screen read back at label positions.
#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../platform/screen_fixture.h"
#include "input/button_poll.h"
#include "runner/pacing.h"
#include "runner/script.h"
#include "platform/screen.h"

namespace menu_test {

inline void push_button(ButtonMask bit, bool down) {
  for (const ButtonKey& key : ButtonKeys) {
    if (key.bit != bit) continue;
    SDL_Event event = {};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<uint8_t>(key.linux_code);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
    return;
  }
  FAIL() << "no key for button bit " << bit;
}

// Presses and releases each of the buttons in mask, in one burst.
inline void tap(ButtonMask mask) {
  for (const ButtonKey& key : ButtonKeys)
    if (mask & key.bit) push_button(key.bit, true);
  for (const ButtonKey& key : ButtonKeys)
    if (mask & key.bit) push_button(key.bit, false);
}

// Empties SDL's queue and lets go of every button.
inline void release_everything() {
  for (const ButtonKey& key : ButtonKeys) push_button(key.bit, false);
  ButtonSample sample;
  do {
    SDL_PumpEvents();
    poll_buttons(&sample);
  } while (SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0 || sample.mask != 0);
}

// Pixels of colour in the cells of a text of length characters at (x, y).
inline int pixels_in_text(int x, int y, int length, Colour colour) {
  int count = 0;
  for (int j = y; j < y + 10 && j < SCREEN_HEIGHT; ++j)
    for (int i = x; i < x + 6 * length && i < SCREEN_WIDTH; ++i)
      if (*pixel_at(i, j) == colour) ++count;
  return count;
}

inline bool text_in_colour(int x, int y, const char* text, Colour colour) {
  return pixels_in_text(x, y, static_cast<int>(std::strlen(text)), colour) > 0;
}

// Runs a menu under a button script (the script runner's language, in
// emulated time as --emulated-time runs it: the menu's rests move the clock,
// so a run takes the same steps on any host and no wall time). The script
// starts after a short wait, so that its first press comes after the menu's
// wait for release instead of being taken by it. The script must leave the
// menu.
inline void run_with_script(const std::string& text, void (*menu)()) {
  std::vector<ScriptCommand> commands;
  int bad_line = 0;
  std::string why;
  ASSERT_TRUE(parse_script("wait 100\n" + text, &commands, &bad_line, &why, true)) << "line " << bad_line << ": " << why;
  set_script(std::move(commands));
  ButtonTimesEmulated = true;
  menu();
  ButtonTimesEmulated = false;
  set_script({});
}

// A screenshot read back, as RGB values packed 0xRRGGBB.
struct Picture {
  std::vector<uint32_t> rgb;
  uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * SCREEN_WIDTH + x]; }
};

inline Picture load_picture(const std::string& path) {
  Picture p;
  SDL_Surface* s = IMG_Load(path.c_str());
  EXPECT_NE(s, nullptr) << path << ": " << IMG_GetError();
  if (!s) return p;
  p.rgb.assign(SCREEN_WIDTH * SCREEN_HEIGHT, 0);
  SDL_LockSurface(s);
  for (int y = 0; y < SCREEN_HEIGHT && y < s->h; ++y)
    for (int x = 0; x < SCREEN_WIDTH && x < s->w; ++x) {
      const uint8_t* q = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
      uint32_t value = 0;
      for (int b = 0; b < s->format->BytesPerPixel; ++b) value |= static_cast<uint32_t>(q[b]) << (8 * b);
      uint8_t r, g, bl;
      SDL_GetRGB(value, s->format, &r, &g, &bl);
      p.rgb[static_cast<size_t>(y) * SCREEN_WIDTH + x] = r << 16 | g << 8 | bl;
    }
  SDL_UnlockSurface(s);
  SDL_FreeSurface(s);
  return p;
}

// A screen pixel as the screenshot stores it.
inline uint32_t stored_rgb(Colour c) {
  const SDL_PixelFormat* f = ScreenSurface->format;
  uint32_t r = ((c & f->Rmask) >> f->Rshift) << 3, g = ((c & f->Gmask) >> f->Gshift) << 2,
           b = ((c & f->Bmask) >> f->Bshift) << 3;
  return r << 16 | g << 8 | b;
}

inline bool text_in_colour(const Picture& p, int x, int y, const char* text, Colour colour) {
  if (p.rgb.empty()) return false;
  uint32_t want = stored_rgb(colour);
  int length = static_cast<int>(std::strlen(text));
  for (int j = y; j < y + 10 && j < SCREEN_HEIGHT; ++j)
    for (int i = x; i < x + 6 * length && i < SCREEN_WIDTH; ++i)
      if (p.at(i, j) == want) return true;
  return false;
}

// True when the picture shows exactly text at (x, y) in colour over the
// background that show_background() puts on the screen: the cells are
// compared with the same text drawn here.
inline bool shows_text(const Picture& p, void (*show_background)(), int x, int y, const char* text, Colour colour) {
  if (p.rgb.empty()) return false;
  show_background();
  draw_text(x, y, text, colour);
  int length = static_cast<int>(std::strlen(text));
  for (int j = y; j < y + 10 && j < SCREEN_HEIGHT; ++j)
    for (int i = x; i < x + 6 * length && i < SCREEN_WIDTH; ++i)
      if (p.at(i, j) != stored_rgb(*pixel_at(i, j))) return false;
  return true;
}

// The main menu's highlighted item: its label on the bar behind it.
inline void show_main_menu_bar(int y) {
  show_menu_background();
  fill_rect(46, y, 106, 9, map_rgb(40, 78, 120), 0);
}
inline bool shows_highlighted(const Picture& p, int x, int y, const char* text) {
  if (p.rgb.empty()) return false;
  show_main_menu_bar(y);
  draw_text_opaque(x, y, text, map_rgb(0, 255, 255), map_rgb(40, 78, 120));
  int length = static_cast<int>(std::strlen(text));
  for (int j = y; j < y + 10; ++j)
    for (int i = 46; i <= 152 && i < x + 6 * length; ++i)
      if (p.at(i, j) != stored_rgb(*pixel_at(i, j))) return false;
  return true;
}

}  // namespace menu_test
