#include "menus/menu_common.h"

#include <cstdio>
#include <cstring>

#include "files/data_file.h"
#include "input/desktop_keys.h"
#include "runner/pacing.h"

ButtonSample wait_for_next_action(ButtonMask previous_mask, uint32_t last_action_time, uint32_t repeat_us) {
  ButtonSample sample;
  while (true) {
    poll_buttons(&sample);
    if (sample.mask != previous_mask) return sample;
    // Typed keys are the screen's to take at once.
    if (text_key_waiting()) return sample;
    // Unsigned difference: the sample clock wraps.
    if (sample.time - last_action_time >= repeat_us) return sample;
    // A short rest between samples that bring nothing new, so that an open
    // menu does not keep the processor busy.
    rest_milliseconds(1);
  }
}

ButtonMask run_menu_loop(int* item, int count, void (*redraw)(), MenuAfter (*act)(int direction),
                         ButtonMask leaving_buttons, bool (*hidden)(int item)) {
  MenuPoll poll;
  // A repeat that moves nothing leaves the frame as it stands, unless F10
  // changed the keys its hints name.
  bool changed = true;
  while (true) {
    if (changed) {
      redraw();
      present_screen();
    }
    changed = true;
    ButtonSample s = poll.next();
    ButtonMask m = s.mask;
    if (m & BUTTON_RTRIGGER) return m;
    int d = 0;
    if (menu_direction(m, &d)) {
      MenuAfter after = act(d);
      if (after == MenuAfter::Leave) return m;
      if (after == MenuAfter::StayForgettingMask) poll.previous_mask = 0;
    } else if (m & (BUTTON_UP | BUTTON_DOWN)) {
      int step = m & BUTTON_UP ? count - 1 : 1;
      do *item = (*item + step) % count;
      while (hidden && hidden(*item));
    } else if (m & leaving_buttons) {
      return m;
    } else {
      changed = poll.layout_switched;
    }
  }
}

bool menu_direction(ButtonMask mask, int* direction) {
  if (mask == BUTTON_LEFT)
    *direction = -1;
  else if (mask == BUTTON_RIGHT)
    *direction = 1;
  else if (mask == BUTTON_A || mask == BUTTON_B)
    *direction = 0;
  else
    return false;
  return true;
}

void report_save_failure(const char* file) {
  std::fprintf(stderr, "pocket92: cannot save %s: %s\n", file, save_failure_reason());
}

void show_menu_message(void (*redraw)(), int x, int y, const char* text, Colour colour) {
  redraw();
  draw_text(x, y, text, colour);
  present_screen();
  // Slept in slices that let a scripted run go on (its presses wait in the
  // queue like real ones; its screenshots show the message).
  uint32_t start = front_end_milliseconds();
  while (front_end_milliseconds() - start < MENU_MESSAGE_MS) {
    automation_step();
    rest_milliseconds(5);
  }
}

ButtonMask ask_menu_prompt(void (*redraw)(), std::initializer_list<PromptLine> lines, bool then_release) {
  if (redraw) redraw();
  for (const PromptLine& line : lines) draw_text(line.x, line.y, line.text, menu_failure_colour());
  present_screen();
  wait_for_release();
  ButtonSample answer;
  wait_for_press(&answer);
  if (then_release) wait_for_release();
  return answer.mask;
}

void format_key_hints(char* out, int size, std::initializer_list<KeyHint> hints) {
  int used = 0;
  out[0] = 0;
  for (const KeyHint& h : hints) {
    int n = std::snprintf(out + used, static_cast<size_t>(size - used), "%s%s: %s", used ? "  " : "",
                          button_key_name(h.buttons), h.what);
    if (n < 0 || n >= size - used) break;
    used += n;
  }
}

void draw_key_hints(int x, int y, std::initializer_list<KeyHint> hints, bool centred) {
  char text[128];
  format_key_hints(text, sizeof text, hints);
  if (centred) x -= 3 * static_cast<int>(std::strlen(text));
  draw_text(x, y, text, menu_hint_colour());
}

Colour menu_hint_colour() { return map_rgb(120, 136, 180); }

Colour menu_selected_colour() { return map_rgb(0, 255, 255); }
Colour menu_normal_colour() { return map_rgb(128, 128, 255); }
Colour menu_success_colour() { return map_rgb(144, 144, 0); }
Colour menu_failure_colour() { return map_rgb(255, 0, 0); }

Colour menu_item_colour(int index, int selected, Colour (*unselected)(int index)) {
  if (index == selected) return menu_selected_colour();
  return unselected ? unselected(index) : menu_normal_colour();
}

void draw_menu_labels(const MenuLabel* labels, int count, int selected, Colour (*unselected)(int index)) {
  for (int i = 0; i < count; ++i)
    draw_text(labels[i].x, labels[i].y, labels[i].text, menu_item_colour(i, selected, unselected));
}
