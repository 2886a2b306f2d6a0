// Buttons to calculator keys, once every keyboard interval.
#include "input/dispatch.h"

#include <cstring>

#include "input/button_poll.h"
#include "input/onscreen_keyboard.h"
#include "machine/keyboard_matrix.h"
#include "platform/settings.h"

// Compares each button sample with the previous one and turns the differences into calculator key
// presses and releases. dispatch_input polls and passes the sample to dispatch_sample, which marks
// edges per button and hands them to apply_button; that picks a KeyCode by the latched layer and
// updates KeyState. The first call sets a baseline and opens the main menu instead, and an open
// on-screen keyboard takes over the interval.
DispatchState input_dispatch;
void (*MainMenuHook)() = nullptr;

void open_main_menu() {
  if (MainMenuHook) MainMenuHook();
}

void clear_layer_latches() {
  input_dispatch.l_latch = 0;
  input_dispatch.r_latch = 0;
}

void release_all_keys() {
  std::memset(KeyState, 0, sizeof KeyState);
  clear_layer_latches();
}

int apply_button(ButtonPosition position, int pressed) {
  DispatchState& s = input_dispatch;
  int p = position;
  // Pad and stick trade places by an offset of 13: LEFT (3) becomes JOY_LEFT (16), and JOY_UP (13)
  // becomes UP (0).
  if (settings.hhc_reverse_analog != 0) {
    if (p >= POSITION_UP && p <= POSITION_LEFT)
      p += POSITION_JOY_UP;
    else if (p >= POSITION_JOY_UP && p <= POSITION_JOY_LEFT)
      p -= POSITION_JOY_UP;
  }
  if (p == POSITION_START) {
    if (pressed) onscreen_keyboard_step();
    return 0;
  }
  if (p == POSITION_SELECT) {
    if (pressed) {
      open_main_menu();
      release_all_keys();
    }
    return 0;
  }
  // The layer selection is taken from the normal layer only.
  KeyCode normal = ButtonMap[LAYER_NORMAL][p];
  // A layer lasts while its button is held, and pressing one cancels the other, so both latches
  // are never set here. Unassigned (-1) falls through and does nothing.
  if (normal < 0) {
    if (normal == KEYCODE_L_MAPPING) {
      s.l_latch = pressed ? 1 : 0;
      s.r_latch = 0;
    } else if (normal == KEYCODE_R_MAPPING) {
      s.r_latch = pressed ? 1 : 0;
      s.l_latch = 0;
    }
    return 0;
  }
  if (pressed) {
    KeyCode code = s.l_latch   ? ButtonMap[LAYER_L][p]
                   : s.r_latch ? ButtonMap[LAYER_R][p]
                               : normal;
    s.held_key[p] = code;
    press_key_code(code);
  } else {
    release_key_code(s.held_key[p]);
  }
  return 0;
}

void dispatch_sample(const ButtonSample& sample) {
  DispatchState& s = input_dispatch;
  // Releases act one interval after they are seen, so that the calculator
  // sees even a tapped button held for a whole interval.
  if (s.releases_deferred) {
    s.releases_deferred = false;
    for (int i = 0; i < DISPATCH_BUTTONS; ++i) {
      if (!s.release_pending[i]) continue;
      s.release_pending[i] = false;
      s.press_pending[i] = false;
      apply_button(static_cast<ButtonPosition>(i), 0);
    }
  }
  for (int i = 0; i < DISPATCH_BUTTONS; ++i) {
    ButtonMask bit = ButtonMask{1} << i;
    bool now = sample.mask & bit;
    bool before = s.previous.mask & bit;
    if (now && !before) {
      s.press_pending[i] = true;
    } else if (!now && before) {
      s.release_pending[i] = true;
      s.press_pending[i] = false;
    }
  }
  s.previous = sample;
  for (int i = 0; i < DISPATCH_BUTTONS; ++i) {
    if (!s.press_pending[i]) continue;
    s.press_pending[i] = false;
    s.releases_deferred = false;
    apply_button(static_cast<ButtonPosition>(i), 1);
  }
  // For a tap pressed in sample 1 and gone in sample 2, the release is marked here in call 2 and
  // applied at the top of call 3, before new presses.
  for (int i = 0; i < DISPATCH_BUTTONS; ++i)
    if (s.release_pending[i]) s.releases_deferred = true;
}

int dispatch_input() {
  DispatchState& s = input_dispatch;
  ButtonSample sample{};
  if (s.first_call) {
    poll_buttons(&sample);
    s.releases_deferred = false;
    std::memset(s.press_pending, 0, sizeof s.press_pending);
    std::memset(s.release_pending, 0, sizeof s.release_pending);
    s.first_call = false;
    poll_buttons(&sample);
    // Buttons already down now count as held, so they cause no press later.
    s.previous = sample;
    open_main_menu();
    release_all_keys();
    return 0;
  }
  // s.previous stays unchanged meanwhile, so a START still down afterwards is no new press.
  if (keyboard_active) {
    onscreen_keyboard_step();
    return 0;
  }
  poll_emulation_buttons(&sample);
  dispatch_sample(sample);
  return 0;
}
