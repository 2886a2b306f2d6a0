// The settings menu: edits copies of the user fields of Settings and writes
// them back only when the user applies or saves.
#include "menus/settings_menu.h"

#include <cstdio>

#include "input/button_poll.h"
#include "menus/menu_common.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/settings.h"
#include "runner/pacing.h"

namespace {

enum SettingsItem {
  ITEM_SWAP,
  ITEM_CLOCK,
  ITEM_SPEED,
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
    {50, 15, "Swap Analog/Cursor :"}, {50, 25, "Clock frequency    :"}, {50, 35, "Speed              :"},
    {50, 35, "Skip frame         :"},
    {50, 45, "Display fps        :"}, {50, 55, "Video Mode         :"}, {50, 65, "Grey levels        :"},
    {50, 75, "Save settings"},
    {50, 85, "Reset settings"},       {50, 105, "Back to Menu"},
};

constexpr int VALUE_X = 180;
constexpr int MESSAGE_X = 210, MESSAGE_Y = 110;
constexpr int32_t CLOCK_STEP = 10;
constexpr int32_t SKIP_MAX = 25;
constexpr const char* ModeNames[4] = {"normal", "width", "x125", "max"};

// The speed line is the desktop's: on the console the pace is set by its
// clock, and the menu stays as it was. On the desktop the lines below the
// clock move down a row to make room for it.
#ifdef POCKET92_HANDHELD
constexpr bool SPEED_SHOWN = false;
#else
constexpr bool SPEED_SHOWN = true;
#endif
constexpr int ROW_HEIGHT = 10;
// In percent of the calculator's pace; 0 is unlimited, the last step.
constexpr int32_t SpeedSteps[] = {50, 100, 200, 400, 0};
constexpr int SPEED_STEP_COUNT = sizeof SpeedSteps / sizeof SpeedSteps[0];

struct Working {
  int32_t swap, clock, skip, fps, mode, grey, speed;
} working;

void copy_from(const Settings& s) {
  working = {s.hhc_reverse_analog, s.hhc_cpu_clock, s.hhc_skip_max_frame, s.ti92_view_fps, s.ti92_render_mode,
             s.ti92_grey_levels, s.ti92_speed};
}

// Unlimited counts as faster than any percentage.
int64_t speed_rank(int32_t percent) { return percent <= 0 ? INT64_MAX : percent; }

// The next step up or down from any value a file may hold.
int32_t step_speed(int32_t percent, int d) {
  if (d > 0) {
    for (int32_t step : SpeedSteps)
      if (speed_rank(step) > speed_rank(percent)) return step;
    return SpeedSteps[SPEED_STEP_COUNT - 1];
  }
  for (int i = SPEED_STEP_COUNT - 1; i >= 0; --i)
    if (speed_rank(SpeedSteps[i]) < speed_rank(percent)) return SpeedSteps[i];
  return SpeedSteps[0];
}

MenuLabel shown_item(int item) {
  MenuLabel label = Items[item];
  if (SPEED_SHOWN && item > ITEM_SPEED) label.y += ROW_HEIGHT;
  if (!SPEED_SHOWN && item == ITEM_SPEED) label.text = "";
  return label;
}

// UP and DOWN pass over a line that is not shown.
bool item_hidden(int item) { return !SPEED_SHOWN && item == ITEM_SPEED; }

void apply() {
  settings.hhc_reverse_analog = working.swap;
  settings.hhc_cpu_clock = working.clock;
  settings.hhc_skip_max_frame = working.skip;
  settings.ti92_view_fps = working.fps;
  settings.ti92_render_mode = working.mode;
  settings.ti92_grey_levels = working.grey;
  settings.ti92_speed = working.speed;
  settings.frame_skip_countdown = 0;
  apply_cpu_clock(working.clock);
}

// The keys of the screen, on its last row.
constexpr int HINT_X = 8, HINT_Y = 226;

void redraw() {
  show_help_background();
  MenuLabel rows[ITEM_COUNT];
  for (int i = 0; i < ITEM_COUNT; ++i) rows[i] = shown_item(i);
  draw_menu_labels(rows, ITEM_COUNT, settings_menu_item);
  char text[ITEM_MODE][16];
  std::snprintf(text[ITEM_SWAP], sizeof text[0], "%-4s", working.swap ? "yes" : "no ");
  std::snprintf(text[ITEM_CLOCK], sizeof text[0], "%-4d", working.clock);
  char speed[16] = "unlimited";
  if (working.speed > 0) std::snprintf(speed, sizeof speed, "%d%%", working.speed);
  std::snprintf(text[ITEM_SPEED], sizeof text[0], "%-9s", speed);
  std::snprintf(text[ITEM_SKIP], sizeof text[0], "%-4d", working.skip);
  std::snprintf(text[ITEM_FPS], sizeof text[0], "%-4s", working.fps ? "on " : "off");
  for (int i = 0; i < ITEM_MODE; ++i)
    if (*rows[i].text) draw_text(VALUE_X, rows[i].y, text[i], menu_item_colour(i, settings_menu_item, nullptr));
  // A mode read from the file outside 0..3 is shown as the nearest valid one
  // would be stepped to; it is never used as an index as it stands.
  char mode[16];
  int m = working.mode >= 0 && working.mode <= 3 ? working.mode : 3;
  std::snprintf(mode, sizeof mode, "%-13s", ModeNames[m]);
  draw_text(VALUE_X, rows[ITEM_MODE].y, mode, menu_item_colour(ITEM_MODE, settings_menu_item, nullptr));
  draw_text(VALUE_X, rows[ITEM_GREY].y, working.grey ? "on " : "off",
            menu_item_colour(ITEM_GREY, settings_menu_item, nullptr));
  draw_key_hints(HINT_X, HINT_Y,
                 {{BUTTON_UP | BUTTON_DOWN, "move"}, {BUTTON_LEFT | BUTTON_RIGHT, "change"}, {BUTTON_SELECT, "done"},
                  {BUTTON_Y, "cancel"}});
}

int32_t speed_when_opened;

void leave(bool applying) {
  if (applying) apply();
  // A speed chosen here holds over --speed; leaving it alone keeps the run's.
  if (settings.ti92_speed != speed_when_opened) PaceSpeedPercent = settings.ti92_speed;
  wait_for_release();
  blank_screen();
}

// Only the values shown: leaving with Y keeps the settings as they were.
void reset_to_defaults() {
  copy_from(default_settings());
  show_menu_message(redraw, MESSAGE_X, MESSAGE_Y, "Reset Settings !", menu_failure_colour());
}

void save() {
  apply();
  if (save_settings() != 0) {
    report_save_failure(SETTINGS_FILE_NAME);
    show_menu_message(redraw, MESSAGE_X, MESSAGE_Y, "Can't save file !", menu_failure_colour());
  } else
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
    case ITEM_SPEED:
      working.speed = step_speed(working.speed, d);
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
  copy_from(settings);
  speed_when_opened = settings.ti92_speed;
  ButtonMask m =
      run_menu_loop(&settings_menu_item, ITEM_COUNT, redraw, act, BUTTON_SELECT | BUTTON_Y, item_hidden);
  if (m & BUTTON_RTRIGGER) {
    reset_to_defaults();
    leave(true);
    return;
  }
  // Y leaves without applying, SELECT and "Back to Menu" apply.
  leave(!(m & BUTTON_Y));
}
