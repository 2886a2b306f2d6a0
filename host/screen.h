// The 400x240 screen, the LCD surface, the pictures and the font.
#pragma once

// Ends start-up with a message and exit code 1 if the screen cannot be had.
void init_screen();
[[noreturn]] void shutdown_and_exit(int code);
void clear_to_emulation_background();
