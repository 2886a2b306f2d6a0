// The on-screen keyboard drawn over the emulation.
#pragma once

extern bool keyboard_active;
void onscreen_keyboard_step();
void set_keyboard_offset(int x, int y);
void draw_keyboard(bool quiet);
