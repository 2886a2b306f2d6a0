// The machine's only calls to the front end, made synchronously from the
// sixteenth hardware tick on the processor's stack. The program fills the
// table at start; tools and tests that run the machine alone leave it empty,
// and the tick then neither samples input nor refreshes the LCD.
#pragma once

struct FrontEndHooks {
  // Samples the buttons and applies them to the keyboard matrix; a menu it
  // opens runs to its end inside the call.
  void (*sample_input)() = nullptr;
  // The frame work after the LCD's refresh: blended tells whether that
  // refresh completed a blend (a new picture to show).
  void (*frame_work)(bool blended) = nullptr;
};
extern FrontEndHooks front_end_hooks;
