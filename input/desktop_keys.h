// The PC keyboard in a desktop window: it types on the calculator's keys
// while the calculator runs, and gives the console's buttons in the menus.
// The console, the dummy driver and scripted runs keep the console's layout.
#pragma once
#include <cstdint>

#include "platform/buttons.h"
#include "runner/pacing.h"

enum class KeyLayout : uint8_t {
  Console,      // the twelve buttons on their desktop keys, as on the console
  PcKeyboard,   // letters, digits and signs type the calculator's keys
};
extern KeyLayout key_layout;

// --keys: Auto is the PC keyboard in a desktop window, unless a script
// drives the buttons; the console and the dummy driver always use the
// console's layout.
enum class KeyLayoutChoice : uint8_t { Auto, Console, PcKeyboard };
extern KeyLayoutChoice key_layout_choice;
// How often the layout has been switched (F10): a screen that names its
// keys draws them again when this moves.
extern uint32_t key_layout_switches;
// Sets key_layout once the video driver is known.
void choose_key_layout();
// Names the layout in the window's title, and with notice on the screen.
void show_key_layout(bool notice);

// The desktop's own keys: F9 opens the main menu (PC-keyboard layout), F10
// switches between the layouts, F11 toggles full screen, and Tab held runs
// the calculator unpaced (PC-keyboard layout): fast_key_held, which the
// pacing reads.

// Handles F10 and F11 going down; true when the key was one of them.
bool desktop_window_key(int sdl_symbol);

// In the PC-keyboard layout while a menu polls: the console button a key
// stands for (Return chooses as A does; Escape, Backspace and the menu key
// go back as SELECT does; Delete is R and Insert START), or 0. Backspace is
// never R there: R resets.
ButtonMask menu_button_for_symbol(int sdl_symbol);

// What a screen that takes text asks of the PC keyboard while it polls:
// nothing (every key a button), its letters and digits (a list that jumps
// to names), or every key (the comment editor: only Escape and the menu
// key stay a button, SELECT). Only in the PC-keyboard layout in a window.
enum class MenuTyping : uint8_t { None, Letters, Text };
void set_menu_typing(MenuTyping typing);

enum TextKeyKind : uint8_t {
  TEXT_CHARACTER,
  TEXT_RETURN,
  TEXT_BACKSPACE,
  TEXT_DELETE,
  TEXT_LEFT,
  TEXT_RIGHT,
  TEXT_UP,
  TEXT_DOWN,
  TEXT_HOME,
  TEXT_END,
  TEXT_PAGE_UP,
  TEXT_PAGE_DOWN,
};
struct TextKey {
  TextKeyKind kind;
  int character;  // TEXT_CHARACTER: the Latin-1 byte typed (with Ctrl, the key's letter)
  bool shift, ctrl;
};
// The keys typed since the last call, oldest first; false when none waits.
bool take_text_key(TextKey* key);
bool text_key_waiting();
// A key event of a menu poll in the PC-keyboard layout, with what it types
// and the Shift and Ctrl held; true when the screen's typing took it.
bool type_into_menu(int sdl_symbol, int character, bool shift, bool ctrl, bool down, ButtonMask* held);
// Queues a key as a window would (tests, and the event poll itself).
void queue_text_key(const TextKey& key);

// The name of the key that gives a button in the layout in use: the
// console's own names ("A", "SELECT"), or the PC key ("Enter", "Esc") in
// the PC-keyboard layout. A mask of several pad buttons gives one name.
const char* button_key_name(ButtonMask button);

// In the PC-keyboard layout while the calculator runs: one key going down
// (with the character it types, 0 if none) or up. Calculator keys are
// queued; the menu key comes back as SELECT in *held.
void type_key_event(int sdl_symbol, int character, bool down, ButtonMask* held);
// Applies the next queued change of a calculator key, one per poll, so that
// a modifier is down before its key and every key is seen held.
void apply_typed_key();
// Forgets what was typed: a menu releases every calculator key.
void forget_typed_keys();
