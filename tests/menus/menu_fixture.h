// Menus under SDL's dummy driver: the screen opened in a copy of the build's
// data folder, buttons pushed into SDL's queue as the console's key events,
// and the screen read back at label positions.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "../host/host_fixture.h"
#include "host/buttons.h"
#include "host/screen.h"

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

}  // namespace menu_test
