// The console's twelve buttons as SDL's keyboard events: the key table, the
// event queue, and the wall clock the samples are timed by. The button poll
// built on them is input/button_poll.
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
// Sleeps at least ms milliseconds (SDL_Delay: coarse).
void sleep_milliseconds(uint32_t ms);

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

// One event of SDL's queue, as far as the button poll cares.
enum class InputEventKind : uint8_t {
  Other,
  Quit,     // the desktop window's close button
  Exposed,  // the window lost what it showed
  KeyDown,
  KeyUp,
};
struct InputEvent {
  InputEventKind kind;
  int scancode;   // the Linux key code on the console and under the dummy driver
  int symbol;     // an SDLKey value
  int character;  // what the key types, when typed characters are enabled
  bool shift, ctrl;  // held with the key
};
// Takes at most one event; false when the queue was empty. Never blocks.
bool take_input_event(InputEvent* event);
// Queues the key event of a button as the console would report it, so that
// a scripted press takes the same path as a real one.
void push_button_key_event(const ButtonKey& key, bool down);
// True while a key event waits in the queue.
bool key_events_queued();
// Key events carry the character they type from now on.
void enable_typed_characters();
// A held key gives repeated key-down events (a text field), or one.
void set_key_repeat(bool on);
