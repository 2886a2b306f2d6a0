// The settings menu: edits copies of the six user fields of Settings and
// writes them back only when the user applies or saves.
#include "menus/settings_menu.h"

#include <cstdio>

#include "input/button_poll.h"
#include "menus/menu_common.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/settings.h"

namespace {

enum SettingsItem {
  ITEM_SWAP,
  ITEM_CLOCK,
  ITEM_SKIP,
  ITEM_FPS,
  ITEM_MODE,
  ITEM_GREY,
  ITEM_SAVE,
  ITEM_RESET,
  ITEM_BACK,
  ITEM_COUNT
};

}  // namespace

int settings_menu_item = ITEM_SAVE;

namespace {

constexpr MenuLabel Items[ITEM_COUNT] = {
    {50, 15, "Swap Analog/Cursor :"}, {50, 25, "Clock frequency    :"}, {50, 35, "Skip frame         :"},
    {50, 45, "Display fps        :"}, {50, 55, "Video Mode         :"}, {50, 65, "Grey levels        :"},
    {50, 75, "Save settings"},
    {50, 85, "Reset settings"},       {50, 105, "Back to Menu"},
};

constexpr int VALUE_X = 180;
constexpr int MESSAGE_X = 210, MESSAGE_Y = 110;
constexpr int32_t CLOCK_STEP = 10;
constexpr int32_t SKIP_MAX = 25;
constexpr const char* ModeNames[4] = {"normal", "width", "x125", "max"};

struct Working {
  int32_t swap, clock, skip, fps, mode, grey;
} working;

void copy_from_settings() {
  working = {settings.hhc_reverse_analog, settings.hhc_cpu_clock, settings.hhc_skip_max_frame,
             settings.ti92_view_fps, settings.ti92_render_mode, settings.ti92_grey_levels};
}

void apply() {
  settings.hhc_reverse_analog = working.swap;
  settings.hhc_cpu_clock = working.clock;
  settings.hhc_skip_max_frame = working.skip;
  settings.ti92_view_fps = working.fps;
  settings.ti92_render_mode = working.mode;
  settings.ti92_grey_levels = working.grey;
  settings.frame_skip_countdown = 0;
  apply_cpu_clock(working.clock);
}

void redraw() {
  show_help_background();
  draw_menu_labels(Items, ITEM_COUNT, settings_menu_item);
  char text[4][16];
  std::snprintf(text[0], sizeof text[0], "%-4s", working.swap ? "yes" : "no ");
  std::snprintf(text[1], sizeof text[1], "%-4d", working.clock);
  std::snprintf(text[2], sizeof text[2], "%-4d", working.skip);
  std::snprintf(text[3], sizeof text[3], "%-4s", working.fps ? "on " : "off");
  for (int i = 0; i < 4; ++i) draw_text(VALUE_X, Items[i].y, text[i], menu_item_colour(i, settings_menu_item, nullptr));
  // A mode read from the file outside 0..3 is shown as the nearest valid one
  // would be stepped to; it is never used as an index as it stands.
  char mode[16];
  int m = working.mode >= 0 && working.mode <= 3 ? working.mode : 3;
  std::snprintf(mode, sizeof mode, "%-13s", ModeNames[m]);
  draw_text(VALUE_X, Items[ITEM_MODE].y, mode, menu_item_colour(ITEM_MODE, settings_menu_item, nullptr));
  draw_text(VALUE_X, Items[ITEM_GREY].y, working.grey ? "on " : "off",
            menu_item_colour(ITEM_GREY, settings_menu_item, nullptr));
}

void leave(bool applying) {
  if (applying) apply();
  wait_for_release();
  blank_screen();
}

void reset_to_defaults() {
  set_default_settings();
  copy_from_settings();
  show_menu_message(redraw, MESSAGE_X, MESSAGE_Y, "Reset Settings !", menu_failure_colour());
}

void save() {
  apply();
  if (save_settings() != 0)
    show_menu_message(redraw, MESSAGE_X, MESSAGE_Y, "Can't save file !", menu_failure_colour());
  else
    show_menu_message(redraw, MESSAGE_X, MESSAGE_Y, "File saved !", menu_success_colour());
}

// The settings_menu_item item's action; d is -1 (LEFT), +1 (RIGHT) or 0 (A or B).
MenuAfter act(int d) {
  switch (settings_menu_item) {
    case ITEM_SWAP:
      working.swap = !working.swap;
      break;
    case ITEM_CLOCK:
      // Compared before the step, so that any value from the file steps
      // without an overflow.
      if (d > 0)
        working.clock = working.clock > CPU_CLOCK_MAX - CLOCK_STEP ? CPU_CLOCK_MAX : working.clock + CLOCK_STEP;
      else
        working.clock = working.clock < CPU_CLOCK_MIN + CLOCK_STEP ? CPU_CLOCK_MIN : working.clock - CLOCK_STEP;
      break;
    case ITEM_SKIP:
      if (d > 0 && working.skip < SKIP_MAX) ++working.skip;
      if (d <= 0 && working.skip > 0) --working.skip;
      break;
    case ITEM_FPS:
      working.fps = !working.fps;
      break;
    case ITEM_GREY:
      working.grey = !working.grey;
      break;
    case ITEM_MODE:
      if (working.mode < 0 || working.mode > 3) working.mode = 3;
      working.mode = d > 0 ? (working.mode + 1) % 4 : (working.mode + 3) % 4;
      break;
    case ITEM_SAVE:
      save();
      return MenuAfter::StayForgettingMask;
    case ITEM_RESET:
      reset_to_defaults();
      return MenuAfter::Stay;
    case ITEM_BACK:
      return MenuAfter::Leave;
  }
  return MenuAfter::Stay;
}

}  // namespace

void run_settings_menu() {
  wait_for_release();
  copy_from_settings();
  ButtonMask m = run_menu_loop(&settings_menu_item, ITEM_COUNT, redraw, act, BUTTON_SELECT | BUTTON_Y);
  if (m & BUTTON_RTRIGGER) {
    reset_to_defaults();
    leave(true);
    return;
  }
  // Y leaves without applying, SELECT and "Back to Menu" apply.
  leave(!(m & BUTTON_Y));
}
