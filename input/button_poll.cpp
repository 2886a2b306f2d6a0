#include "input/button_poll.h"

#include "input/desktop_keys.h"
#include "platform/screen.h"
#include "runner/ending.h"
#include "runner/pacing.h"

namespace {

constexpr ButtonMask SAMPLE_BITS = 0x7FFF;

ButtonMask held = 0;
ButtonMask last_mask = 0;

// Takes one event into the held set; false when there was none.
bool take_event(bool typing) {
  InputEvent event;
  if (!take_input_event(&event)) return false;
  // Closing the desktop window ends the program as "save and exit" does.
  if (event.kind == InputEventKind::Quit) end_program();
  // The window lost what it showed (uncovered, or back from full screen):
  // the next picture is drawn and shown whole.
  if (event.kind == InputEventKind::Exposed) ScreenMarked = true;
  if (event.kind == InputEventKind::KeyDown || event.kind == InputEventKind::KeyUp) {
    bool down = event.kind == InputEventKind::KeyDown;
    bool desktop = keys_by_symbol();
    if (desktop && down && desktop_window_key(event.symbol)) {
      // F10 and F11 are the window's own.
    } else if (typing) {
      type_key_event(event.symbol, event.character, down, &held);
    } else if (desktop && key_layout == KeyLayout::PcKeyboard &&
               type_into_menu(event.symbol, event.character, event.shift, event.ctrl, down, &held)) {
      // Typed into the screen's text.
    } else {
      ButtonMask bit = desktop && key_layout == KeyLayout::PcKeyboard
                           ? menu_button_for_symbol(event.symbol)
                           : button_for_key(event.scancode, event.symbol, desktop);
      if (down)
        held |= bit;
      else
        held &= ~bit;
    }
  }
  last_mask = held & SAMPLE_BITS;
  return true;
}

void start_poll(ButtonSample* sample) {
  automation_step();
  end_if_requested();
  *sample = {};
  sample->time = ButtonTimesEmulated ? script_clock_us() : milliseconds_now() * 1000u;
}

}  // namespace

bool poll_buttons(ButtonSample* sample) {
  start_poll(sample);
  // Outside the running calculator the PC keyboard gives buttons, and a
  // menu lets go of every calculator key.
  if (key_layout == KeyLayout::PcKeyboard) forget_typed_keys();
  take_event(false);
  sample->mask = last_mask;
  return sample->mask != 0;
}

bool poll_emulation_buttons(ButtonSample* sample) {
  if (key_layout != KeyLayout::PcKeyboard) return poll_buttons(sample);
  start_poll(sample);
  apply_typed_key();
  // Every event at once, but a change of the buttons (the menu key) stays
  // for one sample, so that the dispatch sees it.
  ButtonMask before = held;
  while (key_layout == KeyLayout::PcKeyboard && held == before && take_event(true)) {
  }
  sample->mask = last_mask;
  return sample->mask != 0;
}

bool wait_for_press(ButtonSample* sample) {
  while (!poll_buttons(sample)) rest_milliseconds(100);
  return true;
}

void wait_for_release() {
  ButtonSample sample;
  // The same short rest as a menu's between samples: no busy loop while a
  // button is held, and a scripted release comes in emulated time.
  while (true) {
    poll_buttons(&sample);
    if (!(sample.mask & 0xFFFF)) return;
    rest_milliseconds(1);
  }
}
