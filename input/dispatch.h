// Buttons to calculator keys while the emulation runs.
#pragma once
#include "platform/buttons.h"
#include "input/key_mapping.h"

constexpr int DISPATCH_BUTTONS = 13;  // ButtonMask bits 0 (UP) to 12 (JOY_FIRE)

// Carried from one keyboard interval to the next.
struct DispatchState {
  bool first_call = true;
  ButtonSample previous{};
  bool press_pending[DISPATCH_BUTTONS]{};
  bool release_pending[DISPATCH_BUTTONS]{};
  bool releases_deferred = false;
  int l_latch = 0;
  int r_latch = 0;
  // The KeyCode that the last press of each position pressed, so that its
  // release lets go of the same key whatever the layers say by then. None
  // before the first press: a button already held when the emulation starts
  // must not release a key that another button holds.
  KeyCode held_key[BUTTON_POSITION_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1,
                                             -1, -1, -1, -1, -1, -1, -1, -1};
};
extern DispatchState input_dispatch;

// The main menu, which lives above the input: the program sets the pointer
// at start (to run_main_menu); without it SELECT opens nothing.
extern void (*MainMenuHook)();
// Runs the main menu through the pointer, synchronously; it returns when the
// menu is left.
void open_main_menu();

// Once per keyboard interval: samples the buttons and applies what changed.
// Always returns 0.
int dispatch_input();
// Everything dispatch_input does after its poll, for a given sample.
void dispatch_sample(const ButtonSample& sample);
// One press (pressed 1) or release (pressed 0) of a position; returns 0.
int apply_button(ButtonPosition position, int pressed);
// All calculator keys up and no layer selected.
void release_all_keys();
void clear_layer_latches();
