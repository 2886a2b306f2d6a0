// The keyboard-mapping menu.
#pragma once

// Runs the menu until the user leaves it.
void run_keyboard_menu();
