// Weak stand-ins for the parts that are not built yet: their callers use the
// real names, and a real definition anywhere in the program replaces its
// stand-in at link time. Until then the main menu's sub-tools return at once
// (the browser as if cancelled).
#include "menus/file_browser.h"
#include "menus/keyboard_menu.h"

#define STAND_IN __attribute__((weak))

STAND_IN int open_file_browser(int) { return 0; }
STAND_IN void run_keyboard_menu() {}
