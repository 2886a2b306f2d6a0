// The settings menu.
#pragma once

// Runs the menu until the user leaves it.
void run_settings_menu();
