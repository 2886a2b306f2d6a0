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
// Sets key_layout once the video driver is known.
void choose_key_layout();

// The desktop's own keys: F9 opens the main menu (PC-keyboard layout), F10
// switches between the layouts, F11 toggles full screen, and Tab held runs
// the calculator unpaced (PC-keyboard layout): fast_key_held, which the
// pacing reads.

// Handles F10 and F11 going down; true when the key was one of them.
bool desktop_window_key(int sdl_symbol);

// In the PC-keyboard layout while a menu polls: the console button a key
// stands for (Return chooses as A does, Escape and the menu key go back as
// SELECT does), or 0.
ButtonMask menu_button_for_symbol(int sdl_symbol);

// In the PC-keyboard layout while the calculator runs: one key going down
// (with the character it types, 0 if none) or up. Calculator keys are
// queued; the menu key comes back as SELECT in *held.
void type_key_event(int sdl_symbol, int character, bool down, ButtonMask* held);
// Applies the next queued change of a calculator key, one per poll, so that
// a modifier is down before its key and every key is seen held.
void apply_typed_key();
// Forgets what was typed: a menu releases every calculator key.
void forget_typed_keys();
