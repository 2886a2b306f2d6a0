// The settings menu.
#pragma once

// Runs the menu until the user leaves it.
void run_settings_menu();

// The highlighted item (0..8); it lasts for the run.
extern int settings_menu_item;
