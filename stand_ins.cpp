// Weak stand-ins for the main menu and the on-screen keyboard, which are not
// built yet: the emulation calls them by their real names, and a real
// definition anywhere in the program replaces its stand-in at link time.
// Until then SELECT and START do nothing and the first keyboard step goes
// straight on with the emulation.
#include "input/onscreen_keyboard.h"
#include "menus/main_menu.h"

#define STAND_IN __attribute__((weak))

STAND_IN bool keyboard_active;
STAND_IN void onscreen_keyboard_step() {}
STAND_IN void set_keyboard_offset(int, int) {}
STAND_IN void draw_keyboard(bool) {}
STAND_IN void run_main_menu() {}
