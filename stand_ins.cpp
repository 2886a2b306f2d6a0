// Weak stand-ins for the main menu, which is not built yet: the emulation
// calls it by its real name, and a real definition anywhere in the program
// replaces its stand-in at link time. Until then SELECT does nothing.
#include "menus/main_menu.h"

#define STAND_IN __attribute__((weak))

STAND_IN void run_main_menu() {}
