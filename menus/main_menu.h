// The main menu opened by SELECT and at start: save slots, screenshots,
// loading programs, the tools, resets and leaving the program.
#pragma once

// Runs the menu until the user leaves it. The exit dialog ends the program
// and does not return.
void run_main_menu();

// The highlighted item (0..12) and save slot (0..4); they last for the run.
constexpr int MAIN_MENU_ITEM_COUNT = 13;
extern int main_menu_item;
extern int main_menu_slot;
// Set when the menu queued a file: the calculator's screen then tells how
// the transfer ended (the LCD frame shows it and lowers the flag).
extern bool transfer_notice_wanted;

// Draws and presents the menu's frame as its loop does after a change (the
// system benchmark counts it).
void draw_main_menu();

// Saves the settings and the calculator's state; when both are written,
// blanks the screen and ends the program with exit code 0. Returns 1, ending
// nothing, when either write failed, so that the caller can say so and the
// user keeps a running calculator instead of a lost one.
int save_and_exit();
// Blanks the screen and ends the program with exit code 0, saving nothing.
[[noreturn]] void exit_without_saving();
