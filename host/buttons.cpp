#include "host/buttons.h"

#include <SDL.h>

#include <cstring>

#include "host/automation.h"
#include "host/desktop_keys.h"
#include "host/ending.h"
#include "host/screen.h"

const ButtonKey ButtonKeys[BUTTON_KEY_COUNT] = {
    {"UP", BUTTON_UP, 103, SDLK_UP},
    {"RIGHT", BUTTON_RIGHT, 106, SDLK_RIGHT},
    {"DOWN", BUTTON_DOWN, 108, SDLK_DOWN},
    {"LEFT", BUTTON_LEFT, 105, SDLK_LEFT},
    {"X", BUTTON_X, 57, SDLK_SPACE},
    {"A", BUTTON_A, 29, SDLK_LCTRL},
    {"B", BUTTON_B, 56, SDLK_LALT},
    {"Y", BUTTON_Y, 42, SDLK_LSHIFT},
    {"SELECT", BUTTON_SELECT, 1, SDLK_ESCAPE},
    {"START", BUTTON_START, 28, SDLK_RETURN},
    {"LTRIGGER", BUTTON_LTRIGGER, 15, SDLK_TAB},
    {"RTRIGGER", BUTTON_RTRIGGER, 14, SDLK_BACKSPACE},
};

namespace {

constexpr ButtonMask SAMPLE_BITS = 0x7FFF;

ButtonMask held = 0;
ButtonMask last_mask = 0;

}  // namespace

ButtonMask button_for_key(int scancode, int sdl_symbol, bool by_symbol) {
  for (const ButtonKey& key : ButtonKeys)
    if (by_symbol ? key.sdl_symbol == sdl_symbol : key.linux_code == scancode) return key.bit;
  return 0;
}

bool keys_by_symbol() {
  // The console's framebuffer passes Linux key codes on, and so do the events
  // tests push under the dummy driver; a desktop window's scancodes are its
  // own (X11 key codes), so there the key symbols decide.
  char name[32];
  if (!SDL_VideoDriverName(name, sizeof name)) return false;
  return std::strcmp(name, "dummy") != 0 && std::strncmp(name, "fbcon", 5) != 0;
}

uint32_t milliseconds_now() { return SDL_GetTicks(); }

namespace {

// Takes one event into the held set; false when there was none.
bool take_event(bool typing) {
  SDL_Event event;
  if (!SDL_PollEvent(&event)) return false;
  // Closing the desktop window ends the program as "save and exit" does.
  if (event.type == SDL_QUIT) end_program();
  // The window lost what it showed (uncovered, or back from full screen):
  // the next picture is drawn and shown whole.
  if (event.type == SDL_VIDEOEXPOSE) ScreenMarked = true;
  if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
    bool down = event.type == SDL_KEYDOWN;
    const SDL_keysym& key = event.key.keysym;
    bool desktop = keys_by_symbol();
    if (desktop && down && desktop_window_key(key.sym)) {
      // F10 and F11 are the window's own.
    } else if (typing) {
      type_key_event(key.sym, key.unicode, down, &held);
    } else if (desktop && key_layout == KeyLayout::PcKeyboard &&
               type_into_menu(key.sym, key.unicode, (key.mod & KMOD_SHIFT) != 0, (key.mod & KMOD_CTRL) != 0, down,
                              &held)) {
      // Typed into the screen's text.
    } else {
      ButtonMask bit = desktop && key_layout == KeyLayout::PcKeyboard ? menu_button_for_symbol(key.sym)
                                                                       : button_for_key(key.scancode, key.sym, desktop);
      if (down)
        held |= bit;
      else
        held &= ~bit;
    }
  }
  last_mask = held & SAMPLE_BITS;
  return true;
}

void start_poll(ButtonSample* sample) {
  automation_step();
  end_if_requested();
  *sample = {};
  sample->time = ButtonTimesEmulated ? script_clock_us() : SDL_GetTicks() * 1000u;
}

}  // namespace

bool poll_buttons(ButtonSample* sample) {
  start_poll(sample);
  // Outside the running calculator the PC keyboard gives buttons, and a
  // menu lets go of every calculator key.
  if (key_layout == KeyLayout::PcKeyboard) forget_typed_keys();
  take_event(false);
  sample->mask = last_mask;
  return sample->mask != 0;
}

bool poll_emulation_buttons(ButtonSample* sample) {
  if (key_layout != KeyLayout::PcKeyboard) return poll_buttons(sample);
  start_poll(sample);
  apply_typed_key();
  // Every event at once, but a change of the buttons (the menu key) stays
  // for one sample, so that the dispatch sees it.
  ButtonMask before = held;
  while (key_layout == KeyLayout::PcKeyboard && held == before && take_event(true)) {
  }
  sample->mask = last_mask;
  return sample->mask != 0;
}

bool wait_for_press(ButtonSample* sample) {
  while (!poll_buttons(sample)) SDL_Delay(100);
  return true;
}

void wait_for_release() {
  ButtonSample sample;
  do {
    poll_buttons(&sample);
  } while (sample.mask & 0xFFFF);
}
