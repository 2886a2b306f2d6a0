/*
 * Translates between SDL's event queue and the program's own buttons and input events. ButtonKeys
 * is the shared table: button_for_key searches it by Linux key code or by SDL symbol, as
 * keys_by_symbol advises for the running video driver, and push_button_key_event fills both codes
 * from it, so a scripted press is recognised either way. take_input_event then hands out real and
 * scripted events alike, one per call.
 */
#include "platform/buttons.h"

#include <SDL.h>

#include <cstring>

#include "platform/key_symbols.h"

// take_input_event passes SDL's symbol on unconverted, so the KEY_ constants match it only while
// the numbers are equal; a difference stops the build here.
static_assert(int{KEY_BACKSPACE} == int{SDLK_BACKSPACE});
static_assert(int{KEY_TAB} == int{SDLK_TAB});
static_assert(int{KEY_RETURN} == int{SDLK_RETURN});
static_assert(int{KEY_ESCAPE} == int{SDLK_ESCAPE});
static_assert(int{KEY_DELETE} == int{SDLK_DELETE});
static_assert(int{KEY_KP_ENTER} == int{SDLK_KP_ENTER});
static_assert(int{KEY_UP} == int{SDLK_UP});
static_assert(int{KEY_DOWN} == int{SDLK_DOWN});
static_assert(int{KEY_RIGHT} == int{SDLK_RIGHT});
static_assert(int{KEY_LEFT} == int{SDLK_LEFT});
static_assert(int{KEY_INSERT} == int{SDLK_INSERT});
static_assert(int{KEY_HOME} == int{SDLK_HOME});
static_assert(int{KEY_END} == int{SDLK_END});
static_assert(int{KEY_PAGEUP} == int{SDLK_PAGEUP});
static_assert(int{KEY_PAGEDOWN} == int{SDLK_PAGEDOWN});
static_assert(int{KEY_F1} == int{SDLK_F1});
static_assert(int{KEY_F2} == int{SDLK_F2});
static_assert(int{KEY_F3} == int{SDLK_F3});
static_assert(int{KEY_F4} == int{SDLK_F4});
static_assert(int{KEY_F5} == int{SDLK_F5});
static_assert(int{KEY_F6} == int{SDLK_F6});
static_assert(int{KEY_F7} == int{SDLK_F7});
static_assert(int{KEY_F8} == int{SDLK_F8});
static_assert(int{KEY_F9} == int{SDLK_F9});
static_assert(int{KEY_F10} == int{SDLK_F10});
static_assert(int{KEY_F11} == int{SDLK_F11});
static_assert(int{KEY_F12} == int{SDLK_F12});
static_assert(int{KEY_RSHIFT} == int{SDLK_RSHIFT});
static_assert(int{KEY_LSHIFT} == int{SDLK_LSHIFT});
static_assert(int{KEY_RCTRL} == int{SDLK_RCTRL});
static_assert(int{KEY_LCTRL} == int{SDLK_LCTRL});
static_assert(int{KEY_LALT} == int{SDLK_LALT});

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

// The first matching row wins, so codes and symbols must stay unique in the table. Scancode 29
// with by_symbol false gives BUTTON_A, 0x0020; with by_symbol true the scancode is ignored.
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
  // SDL names no driver before video is initialised; the answer is then false, meaning Linux key
  // codes.
  if (!SDL_VideoDriverName(name, sizeof name)) return false;
  return std::strcmp(name, "dummy") != 0 && std::strncmp(name, "fbcon", 5) != 0;
}

uint32_t milliseconds_now() { return SDL_GetTicks(); }

void sleep_milliseconds(uint32_t ms) { SDL_Delay(ms); }

// An event of no interest still returns true, with kind Other, so a caller draining the queue does
// not stop early at it. With an empty queue, *out is left untouched.
bool take_input_event(InputEvent* out) {
  SDL_Event event;
  if (!SDL_PollEvent(&event)) return false;
  *out = {};
  switch (event.type) {
    case SDL_QUIT:
      out->kind = InputEventKind::Quit;
      break;
    case SDL_VIDEOEXPOSE:
      out->kind = InputEventKind::Exposed;
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out->kind = event.type == SDL_KEYDOWN ? InputEventKind::KeyDown : InputEventKind::KeyUp;
      out->scancode = event.key.keysym.scancode;
      out->symbol = event.key.keysym.sym;
      // SDL fills this in only for key-down events, and only after enable_typed_characters.
      out->character = event.key.keysym.unicode;
      out->shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
      out->ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
      break;
    default:
      out->kind = InputEventKind::Other;
      break;
  }
  return true;
}

void push_button_key_event(const ButtonKey& key, bool down) {
  SDL_Event event;
  // Zeroing also leaves the typed character at 0, so a scripted press types nothing.
  std::memset(&event, 0, sizeof event);
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = static_cast<Uint8>(key.linux_code);
  event.key.keysym.sym = static_cast<SDLKey>(key.sdl_symbol);
  // A scripted Y therefore arrives as SDLK_LSHIFT with shift still false.
  event.key.keysym.mod = KMOD_NONE;
  SDL_PushEvent(&event);
}

bool key_events_queued() {
  SDL_Event peeked;
  // Peeking leaves the event in the queue and does not collect new ones from the video driver.
  return SDL_PeepEvents(&peeked, 1, SDL_PEEKEVENT, SDL_KEYDOWNMASK | SDL_KEYUPMASK) > 0;
}

void enable_typed_characters() { SDL_EnableUNICODE(1); }

void set_key_repeat(bool on) {
  if (on)
    SDL_EnableKeyRepeat(SDL_DEFAULT_REPEAT_DELAY, SDL_DEFAULT_REPEAT_INTERVAL);
  else
    SDL_EnableKeyRepeat(0, 0);
}

