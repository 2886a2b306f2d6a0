// The console's twelve buttons, polled from SDL's keyboard events.
#pragma once
#include <cstdint>

using ButtonMask = uint32_t;

enum : ButtonMask {
  BUTTON_UP = 0x0001,
  BUTTON_RIGHT = 0x0002,
  BUTTON_DOWN = 0x0004,
  BUTTON_LEFT = 0x0008,
  BUTTON_X = 0x0010,
  BUTTON_A = 0x0020,
  BUTTON_B = 0x0040,
  BUTTON_Y = 0x0080,
  BUTTON_SELECT = 0x0100,
  BUTTON_START = 0x0200,
  BUTTON_LTRIGGER = 0x0400,
  BUTTON_RTRIGGER = 0x0800,
  BUTTON_JOY_FIRE = 0x1000,
};

struct ButtonSample {
  ButtonMask mask;
  uint32_t time;  // microseconds, wrapping; compare only by unsigned difference
};

// Milliseconds since the screen was opened (SDL_GetTicks).
uint32_t milliseconds_now();

// Takes at most one event; true when some button is held. Never blocks.
bool poll_buttons(ButtonSample* sample);
// The poll of the running calculator's input dispatch. In the PC-keyboard
// layout the keys type on the calculator directly and only the menu key
// comes back (as SELECT); otherwise the same as poll_buttons.
bool poll_emulation_buttons(ButtonSample* sample);
// Polls every 100 ms until a button is held.
bool wait_for_press(ButtonSample* sample);
// Polls until no button is held.
void wait_for_release();

// The twelve buttons as the keys that produce them: the Linux key code the
// console reports in an event's scancode, and the SDL key symbol of the same
// key on a desktop keyboard.
struct ButtonKey {
  const char* name;  // as in mapping files
  ButtonMask bit;
  int linux_code;
  int sdl_symbol;    // an SDLKey value
};
constexpr int BUTTON_KEY_COUNT = 12;
extern const ButtonKey ButtonKeys[BUTTON_KEY_COUNT];

// The button a key event means, or 0: by the Linux key code on the console's
// framebuffer and under the dummy driver, by the key symbol in a desktop
// window.
ButtonMask button_for_key(int scancode, int sdl_symbol, bool by_symbol);
// True when the current video driver reports desktop key codes.
bool keys_by_symbol();
