// What every menu does alike: wait for the next action, show a message for a
// second on a redrawn screen, draw a list of labels in their colours.
#pragma once
#include <initializer_list>
#include <cstdint>

#include "input/button_poll.h"
#include "input/desktop_keys.h"
#include "platform/screen.h"

// Repeat intervals of a held button, in microseconds. A sample acts once at
// least this long has passed since the last action.
constexpr uint32_t MENU_REPEAT_US = 150001;           // main and settings menus, the editor
constexpr uint32_t KEYBOARD_MENU_REPEAT_US = 100001;  // keyboard-mapping menu

// Polls with poll_buttons until a sample's mask differs from previous_mask,
// or at least repeat_us microseconds have passed since last_action_time (so a
// held button repeats, and an idle menu is redrawn at that rate). Returns
// that sample; the caller decides what becomes the next previous mask and
// last-action time (usually the sample's own mask and time). Start a menu
// with previous mask 0 and last-action time 0.
ButtonSample wait_for_next_action(ButtonMask previous_mask, uint32_t last_action_time, uint32_t repeat_us);

// The state the usual menu loop carries between two actions.
struct MenuPoll {
  ButtonMask previous_mask = 0;
  uint32_t last_action_time = 0;
  uint32_t repeat_us = MENU_REPEAT_US;
  // Set by next() when the key layout was switched since the sample before:
  // the screen's key hints name the old keys until it is drawn again.
  bool layout_switched = false;
  uint32_t layout_switches = key_layout_switches;

  // Waits as above and records the sample as the last action.
  ButtonSample next() {
    ButtonSample s = wait_for_next_action(previous_mask, last_action_time, repeat_us);
    previous_mask = s.mask;
    last_action_time = s.time;
    layout_switched = layout_switches != key_layout_switches;
    layout_switches = key_layout_switches;
    return s;
  }
};

// The direction a sample gives the selected item's action: -1 for exactly
// LEFT, +1 for exactly RIGHT, 0 for exactly A or exactly B. False, leaving
// direction alone, for any other mask (combinations included).
bool menu_direction(ButtonMask mask, int* direction);

// What an item's action asks of the menu loop: nothing more, to forget the
// mask (so that the held button acts again at once), or to leave.
enum class MenuAfter { Stay, StayForgettingMask, Leave };

// The loop of the main and settings menus over *item (0..count-1): redraws
// and presents, then takes the next action. RTRIGGER leaves at once; an
// exact LEFT, RIGHT, A or B runs act(direction) as menu_direction gives it;
// UP and DOWN move the item round, passing over items hidden says are not
// shown; any of leaving_buttons leaves. Returns the mask of the sample that
// left.
ButtonMask run_menu_loop(int* item, int count, void (*redraw)(), MenuAfter (*act)(int direction),
                         ButtonMask leaving_buttons, bool (*hidden)(int item) = nullptr);

// One second, the time a menu message stays on the screen.
constexpr uint32_t MENU_MESSAGE_MS = 1000;

// A message: redraw() draws the menu's whole frame without presenting it,
// then text is drawn at (x, y) in colour, the screen presented, and the
// program sleeps one second (blocking; buttons pressed meanwhile wait in the
// queue, and a scripted run's commands go on).
void show_menu_message(void (*redraw)(), int x, int y, const char* text, Colour colour);
// Says on standard error which file a failed save was for, and why.
void report_save_failure(const char* file);

// A prompt: redraw() (when given; otherwise over what is on the screen),
// each line of text in the failure colour, presented; then the next press
// after every button has been let go, returned as its mask, by default once
// it is let go too.
struct PromptLine {
  int x, y;
  const char* text;
};
ButtonMask ask_menu_prompt(void (*redraw)(), std::initializer_list<PromptLine> lines, bool then_release = true);
inline ButtonMask ask_menu_prompt(void (*redraw)(), int x, int y, const char* text) {
  return ask_menu_prompt(redraw, {{x, y, text}});
}

// The menus' common colours, made with map_rgb at each call (the screen's
// format decides the pixel values).
Colour menu_selected_colour();  // (0, 255, 255): the highlighted item
Colour menu_normal_colour();    // (128, 128, 255): every other item
Colour menu_success_colour();   // (144, 144, 0): successes and neutral messages
Colour menu_failure_colour();   // (255, 0, 0): failures and prompts

// A line naming a screen's keys in the layout in use ("A: choose  SELECT:
// back", or "Enter: choose  Esc: back" on the PC keyboard), in the hint
// colour; centred on x when asked.
struct KeyHint {
  ButtonMask buttons;
  const char* what;
};
void format_key_hints(char* out, int size, std::initializer_list<KeyHint> hints);
void draw_key_hints(int x, int y, std::initializer_list<KeyHint> hints, bool centred = false);
Colour menu_hint_colour();  // (120, 136, 180): quiet beside the items

// Fills the screen with black and presents it, twice, as the menus leave it.
inline void blank_screen() { fill_and_present_twice(map_rgb(0, 0, 0)); }

struct MenuLabel {
  int x, y;
  const char* text;
};

// The colour item index is drawn in: menu_selected_colour when it is the
// selected one, else unselected(index), or menu_normal_colour when
// unselected is null. Values beside a label use the same colour.
Colour menu_item_colour(int index, int selected, Colour (*unselected)(int index));

// Draws labels[0..count) with draw_text, each in menu_item_colour(index,
// selected, unselected). Pass selected = -1 to highlight nothing.
void draw_menu_labels(const MenuLabel* labels, int count, int selected, Colour (*unselected)(int index) = nullptr);
