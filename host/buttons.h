// The console's twelve buttons, polled from SDL's keyboard events.
#pragma once
#include <cstdint>

using ButtonMask = uint32_t;

enum : ButtonMask {
  BUTTON_UP = 0x0001,
  BUTTON_RIGHT = 0x0002,
  BUTTON_DOWN = 0x0004,
  BUTTON_LEFT = 0x0008,
  BUTTON_X = 0x0010,
  BUTTON_A = 0x0020,
  BUTTON_B = 0x0040,
  BUTTON_Y = 0x0080,
  BUTTON_SELECT = 0x0100,
  BUTTON_START = 0x0200,
  BUTTON_LTRIGGER = 0x0400,
  BUTTON_RTRIGGER = 0x0800,
  BUTTON_JOY_FIRE = 0x1000,
};

struct ButtonSample {
  ButtonMask mask;
  uint32_t time;  // microseconds, wrapping; compare only by unsigned difference
};

bool poll_buttons(ButtonSample* sample);
bool wait_for_press(ButtonSample* sample);
void wait_for_release();
