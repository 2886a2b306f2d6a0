// The on-screen keyboard drawn over the emulation.
#pragma once
#include "host/buttons.h"

extern bool keyboard_active;
void onscreen_keyboard_step();
void set_keyboard_offset(int x, int y);
void draw_keyboard(bool quiet);
// 0 nothing, 1 SELECT, 2 START, or the character code (32 or more) of the
// key chosen by this sample.
int navigate_keyboard(const ButtonSample& sample);
