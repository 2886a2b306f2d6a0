// The settings menu: working values, their steps, clamps and wraps, and the
// ways out (apply, save, reset, Y), driven by scripted buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "platform/settings.h"
#include "runner/pacing.h"
#include "machine/startup.h"
#include "menu_fixture.h"
#include "menus/menu_common.h"
#include "menus/settings_menu.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

using menu_test::load_picture;
using menu_test::run_with_script;
using menu_test::shows_text;
using menu_test::text_in_colour;

namespace {

// The desktop's menu, with the speed line under the clock.
enum { SWAP, CLOCK, SPEED, SKIP, FPS, MODE, GREY, SAVE, RESET, BACK };
constexpr int VALUE_X = 180;
// Indexed by the enum above, as LABELS and the value lists further down are, so a new menu line
// has to go into all of them at the same place. The rows are 10 apart, except that "Back to Menu"
// stands 20 below "Reset settings".
constexpr int ROW_Y[10] = {15, 25, 35, 45, 55, 65, 75, 85, 95, 115};
const char* const LABELS[10] = {"Swap Analog/Cursor :", "Clock frequency    :", "Speed              :",
                                "Skip frame         :", "Display fps        :", "Video Mode         :",
                                "Grey levels        :", "Save settings",        "Reset settings",
                                "Back to Menu"};

// Builds script text: taps("RIGHT", 2) gives "tap RIGHT\ntap RIGHT\n". Each tap ends its own line,
// so the results can be joined with + and followed directly by another command.
std::string taps(const char* button, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("tap ") + button + "\n";
  return s;
}

// Each test starts from the same settings and its own home directory. The menu works on globals,
// so the fixture puts settings and the pace back afterwards. It does not reset settings_menu_item:
// a test must set it before opening the menu, since it decides which line is highlighted first.
class SettingsMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    menu_test::release_everything();
    // The menu writes ti92.cfg in HomeDir, so this keeps saves inside the test's own directory,
    // where the tests look for the file.
    std::snprintf(HomeDir, PATH_CAPACITY, "%s", home_.str().c_str());
    saved_ = settings;
    // The defaults, but with a frame_skip_countdown of 7. Applying sets that field to 0, so a
    // countdown still at 7 shows that nothing was applied.
    settings = {0, 3, 0, CPU_CLOCK_DEFAULT, CPU_CLOCK_DEFAULT, 0, 7, 1, 100};
    saved_pace_ = PaceSpeedPercent;
  }
  void TearDown() override {
    settings = saved_;
    PaceSpeedPercent = saved_pace_;
    host_test::enter_data_copy();
  }
  std::string shot(const char* name) const { return home_.file(name); }

  // GoogleTest builds a new fixture object for every test, so a ti92.cfg written by one test is
  // not there for the next.
  TempDir home_;
  Settings saved_{};
  int saved_pace_ = 0;
};

// The clock moves by 10 between 224 and 432: ten steps from 336 would give 436 and end at 432. A
// value from the file beyond the range is held only by the limit in the direction of the step, so
// 500 goes up to 432 but down to 490. The INT32 cases need a step that does not overflow. The
// speed goes through 50, 100, 200, 400 and 0 (unlimited); a value between two steps moves to its
// neighbour, 150 to 200 or 100. Only the video mode wraps.
TEST_F(SettingsMenu, ValuesStepClampAndWrap) {
  const struct {
    const char* what;
    int item;
    // A pointer to the member under test, so that one loop can set and check a different field of
    // the global settings in each case.
    int32_t Settings::*field;
    int32_t start;
    std::string keys;
    int32_t want;
  } cases[] = {
      {"clock 336 plus ten steps is clamped", CLOCK, &Settings::hhc_cpu_clock, 336, taps("RIGHT", 10), 432},
      {"clock 432 one step down", CLOCK, &Settings::hhc_cpu_clock, 432, taps("LEFT", 1), 422},
      {"clock stays at 224", CLOCK, &Settings::hhc_cpu_clock, 224, taps("LEFT", 1), 224},
      {"clock 500 from the file up", CLOCK, &Settings::hhc_cpu_clock, 500, taps("RIGHT", 1), 432},
      {"clock 500 from the file down", CLOCK, &Settings::hhc_cpu_clock, 500, taps("LEFT", 1), 490},
      {"the largest clock a file may hold, up", CLOCK, &Settings::hhc_cpu_clock, INT32_MAX, taps("RIGHT", 1), 432},
      {"the smallest clock a file may hold, down", CLOCK, &Settings::hhc_cpu_clock, INT32_MIN, taps("LEFT", 1), 224},
      {"A steps the clock down", CLOCK, &Settings::hhc_cpu_clock, 336, taps("A", 1), 326},
      {"skip stops at 25", SKIP, &Settings::hhc_skip_max_frame, 24, taps("RIGHT", 3), 25},
      {"skip stops at 0", SKIP, &Settings::hhc_skip_max_frame, 1, taps("LEFT", 3), 0},
      {"A at skip 0", SKIP, &Settings::hhc_skip_max_frame, 0, taps("A", 1), 0},
      {"mode max wraps to normal", MODE, &Settings::ti92_render_mode, 3, taps("RIGHT", 1), 0},
      {"mode normal wraps to max", MODE, &Settings::ti92_render_mode, 0, taps("LEFT", 1), 3},
      {"A on mode steps down", MODE, &Settings::ti92_render_mode, 0, taps("A", 1), 3},
      {"A toggles the swap on", SWAP, &Settings::hhc_reverse_analog, 0, taps("A", 1), 1},
      {"LEFT toggles the swap off", SWAP, &Settings::hhc_reverse_analog, 1, taps("LEFT", 1), 0},
      {"RIGHT twice toggles fps back", FPS, &Settings::ti92_view_fps, 0, taps("RIGHT", 2), 0},
      {"B toggles fps", FPS, &Settings::ti92_view_fps, 0, taps("B", 1), 1},
      {"RIGHT turns grey levels off", GREY, &Settings::ti92_grey_levels, 1, taps("RIGHT", 1), 0},
      {"A turns grey levels on", GREY, &Settings::ti92_grey_levels, 0, taps("A", 1), 1},
      {"speed 100 up", SPEED, &Settings::ti92_speed, 100, taps("RIGHT", 1), 200},
      {"speed 400 up is unlimited", SPEED, &Settings::ti92_speed, 400, taps("RIGHT", 1), 0},
      {"unlimited is the last step", SPEED, &Settings::ti92_speed, 0, taps("RIGHT", 1), 0},
      {"unlimited down", SPEED, &Settings::ti92_speed, 0, taps("LEFT", 1), 400},
      {"speed stays at 50", SPEED, &Settings::ti92_speed, 50, taps("LEFT", 1), 50},
      {"speed 150 from the file up", SPEED, &Settings::ti92_speed, 150, taps("RIGHT", 1), 200},
      {"speed 150 from the file down", SPEED, &Settings::ti92_speed, 150, taps("LEFT", 1), 100},
      {"speed 1000 from the file down", SPEED, &Settings::ti92_speed, 1000, taps("LEFT", 1), 400},
      {"A steps the speed down", SPEED, &Settings::ti92_speed, 100, taps("A", 1), 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only this field is set anew; the others keep what the earlier cases left in them.
    settings.*c.field = c.start;
    settings_menu_item = c.item;
    // SELECT applies the working values and leaves the menu, so the results can be read from
    // settings once the script has run.
    run_with_script(c.keys + "tap SELECT\n", run_settings_menu);
    EXPECT_EQ(settings.*c.field, c.want);
    EXPECT_EQ(settings.frame_skip_countdown, 0) << "applied";
    // Holds for every case, also where another line was edited: applying carries the clock over
    // into applied_clock.
    EXPECT_EQ(settings.applied_clock, settings.hhc_cpu_clock);
  }
}

// "Back to Menu" (UP from the first item) chosen with any of its keys
// leaves applying the edits, as SELECT does.
TEST_F(SettingsMenu, BackToMenuAppliesTheEdits) {
  for (const char* choose : {"A", "B", "LEFT", "RIGHT"}) {
    SCOPED_TRACE(choose);
    settings.hhc_reverse_analog = 0;
    settings.hhc_cpu_clock = 336;
    settings.applied_clock = 336;
    settings_menu_item = SWAP;
    // From the swap line: A turns it on, DOWN goes to the clock, RIGHT makes 336 into 346, and two
    // UPs pass the swap line and wrap round to "Back to Menu". The script has no SELECT or Y, so
    // the chosen key itself has to close the menu.
    run_with_script(taps("A", 1) + taps("DOWN", 1) + taps("RIGHT", 1) + taps("UP", 2) + taps(choose, 1),
                    run_settings_menu);
    EXPECT_EQ(settings.hhc_reverse_analog, 1);
    EXPECT_EQ(settings.hhc_cpu_clock, 346);
    EXPECT_EQ(settings.applied_clock, 346) << "applied";
    EXPECT_EQ(settings_menu_item, BACK);
  }
}

TEST_F(SettingsMenu, ShowsTheValuesOfSettingsAndTheHighlight) {
  // Neither 500 nor the speed of 250 below is a value the steps stop at. The menu must show them
  // as they stand and not pull them into range on opening.
  settings.hhc_cpu_clock = 500;
  settings.hhc_reverse_analog = 1;
  settings.hhc_skip_max_frame = 7;
  settings.ti92_view_fps = 1;
  settings.ti92_render_mode = 2;
  settings.ti92_grey_levels = 0;
  settings.ti92_speed = 250;
  settings_menu_item = SAVE;
  run_with_script("wait 200\nscreenshot " + shot("a.png") + "\ntap UP\nwait 200\nscreenshot " + shot("b.png") +
                      "\ntap Y\n",
                  run_settings_menu);
  menu_test::Picture a = load_picture(shot("a.png")), b = load_picture(shot("b.png"));
  Colour normal = menu_normal_colour(), selected = menu_selected_colour();
  // In enum order. The blanks belong to the drawn text: the values of one line are padded to a
  // common width, as with "on " and "off" for the grey levels.
  const char* values[7] = {"yes ", "500 ", "250%     ", "7   ", "on  ", "x125         ", "off"};
  // The first seven items are the ones with a value; save, reset and back have only a label.
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(LABELS[i]);
    EXPECT_TRUE(shows_text(a, show_help_background, 50, ROW_Y[i], LABELS[i], normal));
    EXPECT_TRUE(shows_text(a, show_help_background, VALUE_X, ROW_Y[i], values[i], normal));
  }
  EXPECT_TRUE(shows_text(a, show_help_background, 50, ROW_Y[SAVE], LABELS[SAVE], selected));
  EXPECT_TRUE(shows_text(a, show_help_background, 50, ROW_Y[BACK], LABELS[BACK], normal));
  // UP moves the highlight to the grey levels, label and value.
  EXPECT_TRUE(shows_text(b, show_help_background, 50, ROW_Y[GREY], LABELS[GREY], selected));
  EXPECT_TRUE(shows_text(b, show_help_background, VALUE_X, ROW_Y[GREY], values[GREY], selected));
  EXPECT_TRUE(shows_text(b, show_help_background, 50, ROW_Y[SAVE], LABELS[SAVE], normal));
  EXPECT_EQ(settings_menu_item, GREY);
}

// The script takes the clock from 336 to 366 and the mode from 3 to 2, then Y drops both. The
// highlight is not part of the settings and stays on the mode line, while the next opening reads
// the values from settings again.
TEST_F(SettingsMenu, YLeavesWithoutApplyingAndTheNextOpeningShowsSettings) {
  const Settings before = settings;
  settings_menu_item = CLOCK;
  run_with_script(taps("RIGHT", 3) + taps("DOWN", 4) + "tap LEFT\ntap Y\n", run_settings_menu);
  // Compares the whole struct, so a countdown or applied clock touched on the way out would fail
  // here too.
  EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0);
  EXPECT_EQ(settings_menu_item, MODE);
  run_with_script("wait 200\nscreenshot " + shot("again.png") + "\ntap Y\n", run_settings_menu);
  menu_test::Picture again = load_picture(shot("again.png"));
  EXPECT_TRUE(shows_text(again, show_help_background, VALUE_X, ROW_Y[CLOCK], "336 ", menu_normal_colour()));
  EXPECT_TRUE(shows_text(again, show_help_background, VALUE_X, ROW_Y[MODE], "max          ", menu_selected_colour()));
}

// PaceSpeedPercent can differ from the saved speed, as after --speed 0. Applying sets it only if
// the chosen speed is not the one the menu opened with: 100 to 200 and back to 100 leaves the pace
// at 0. Saving applies as well, so the Y after it no longer takes the speed back.
TEST_F(SettingsMenu, AChosenSpeedPacesTheRunAndOtherChangesKeepItsPace) {
  const struct {
    const char* what;
    int item;
    std::string keys;
    int32_t want_setting;
    int want_pace;
  } cases[] = {
      {"another value changed and applied", FPS, "tap A\ntap SELECT\n", 100, 0},
      {"the speed changed and applied", SPEED, "tap RIGHT\ntap SELECT\n", 200, 200},
      {"unlimited chosen", SPEED, taps("RIGHT", 3) + "tap SELECT\n", 0, 0},
      {"the speed changed, then Y", SPEED, "tap RIGHT\ntap Y\n", 100, 0},
      {"the speed changed and saved", SPEED, "tap LEFT\n" + taps("DOWN", 5) + "tap A\nwait 1300\ntap Y\n", 50, 50},
      {"stepped away and back", SPEED, "tap RIGHT\ntap LEFT\ntap SELECT\n", 100, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.ti92_speed = 100;
    PaceSpeedPercent = 0;  // as --speed 0 left it
    settings_menu_item = c.item;
    run_with_script(c.keys, run_settings_menu);
    EXPECT_EQ(settings.ti92_speed, c.want_setting);
    EXPECT_EQ(PaceSpeedPercent, c.want_pace);
  }
  // Reset brings back the calculator's own pace.
  settings.ti92_speed = 400;
  PaceSpeedPercent = 400;
  settings_menu_item = CLOCK;
  // A pressed together with RTRIGGER resets, applies and leaves in one go, so no further key
  // follows in the script.
  run_with_script("tap A+RTRIGGER\n", run_settings_menu);
  EXPECT_EQ(settings.ti92_speed, 100);
  EXPECT_EQ(PaceSpeedPercent, 100);
}

// Choosing "Reset settings" changes only the working values on the screen. Each field starts away
// from its default, so the second picture shows the defaults while settings still holds the old
// values after Y.
TEST_F(SettingsMenu, ResetShowsTheDefaultsAndWritesNoFile) {
  settings = {1, 1, 1, 400, 400, 9, 5, 0, 400};
  settings_menu_item = RESET;
  // The first picture is taken while the message is up, the second after a further wait of 1200,
  // when it has been taken off again.
  run_with_script("tap A\nwait 300\nscreenshot " + shot("message.png") + "\nwait 1200\nscreenshot " +
                      shot("after.png") + "\ntap Y\n",
                  run_settings_menu);
  menu_test::Picture message = load_picture(shot("message.png")), after = load_picture(shot("after.png"));
  EXPECT_TRUE(text_in_colour(message, 210, 110, "Reset Settings !", menu_failure_colour()));
  const char* defaults[7] = {"no  ", "336 ", "100%     ", "0   ", "off ", "max          ", "on "};
  for (int i = 0; i < 7; ++i)
    EXPECT_TRUE(shows_text(after, show_help_background, VALUE_X, ROW_Y[i], defaults[i], menu_normal_colour()))
        << defaults[i];
  EXPECT_FALSE(text_in_colour(after, 210, 110, "Reset Settings !", menu_failure_colour())) << "gone after a second";
  // Y leaves without applying: the settings are as they were on entering.
  EXPECT_EQ(settings.hhc_cpu_clock, 400);
  EXPECT_EQ(settings.ti92_render_mode, 1);
  EXPECT_EQ(settings.hhc_reverse_analog, 1);
  EXPECT_EQ(settings.ti92_grey_levels, 0);
  EXPECT_EQ(settings.ti92_speed, 400);
  EXPECT_EQ(settings.applied_clock, 400);
  EXPECT_FALSE(std::filesystem::exists(home_.file("ti92.cfg")));
}

TEST_F(SettingsMenu, RResetsAppliesAndLeaves) {
  settings = {1, 1, 1, 400, 400, 9, 5, 1, 400};
  settings_menu_item = CLOCK;
  run_with_script("tap RIGHT\ntap A+RTRIGGER\n", run_settings_menu);
  // Exactly the default: neither the RIGHT before it (400 to 410) nor the A in the combination,
  // which alone steps the clock down, leaves a trace.
  EXPECT_EQ(settings.hhc_cpu_clock, 336);
  EXPECT_EQ(settings.hhc_skip_max_frame, 0);
  EXPECT_EQ(settings.frame_skip_countdown, 0);
  EXPECT_FALSE(std::filesystem::exists(home_.file("ti92.cfg")));
}

TEST_F(SettingsMenu, SaveAppliesAndWritesTheFile) {
  settings_menu_item = CLOCK;
  // From the clock, now 346, five DOWNs reach the grey levels, LEFT turns them off, and one more
  // DOWN reaches "Save settings". The Y at the end would drop unapplied edits, so the values
  // checked below were applied by the save itself.
  run_with_script("tap RIGHT\n" + taps("DOWN", 5) + "tap LEFT\ntap DOWN\ntap A\nwait 300\nscreenshot " +
                      shot("saved.png") + "\nwait 1000\ntap Y\n",
                  run_settings_menu);
  EXPECT_EQ(settings.hhc_cpu_clock, 346);
  EXPECT_EQ(settings.applied_clock, 346);
  std::string file = read_text(home_.file("ti92.cfg"));
  EXPECT_NE(file.find("hhc_cpu_clock=346\n"), std::string::npos) << file;
  // Mode and speed were not edited; the file holds the unchanged values too.
  EXPECT_NE(file.find("ti92_render_mode=3\n"), std::string::npos) << file;
  EXPECT_NE(file.find("ti92_grey_levels=0\n"), std::string::npos) << file;
  EXPECT_NE(file.find("ti92_speed=100\n"), std::string::npos) << file;
  EXPECT_EQ(settings.ti92_grey_levels, 0);
  EXPECT_TRUE(text_in_colour(load_picture(shot("saved.png")), 210, 110, "File saved !", menu_success_colour()));
}

TEST_F(SettingsMenu, AFailedSaveSaysSoAndHasAppliedTheValues) {
  // A directory where the file should be: no write can succeed, not even as root.
  std::filesystem::create_directory(home_.file("ti92.cfg"));
  settings_menu_item = SKIP;
  // Catches the reason for the failure, which goes to stderr; the screen shows only the short
  // message. The capture has to be ended by GetCapturedStderr below.
  testing::internal::CaptureStderr();
  run_with_script("tap RIGHT\n" + taps("DOWN", 4) + "tap B\nwait 300\nscreenshot " + shot("failed.png") +
                      "\nwait 1000\ntap Y\n",
                  run_settings_menu);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot save ti92.cfg: it is a directory"), std::string::npos) << said;
  // One step up from 0. The value is in force although the write failed and the menu was left with
  // Y.
  EXPECT_EQ(settings.hhc_skip_max_frame, 1);
  EXPECT_TRUE(
      text_in_colour(load_picture(shot("failed.png")), 210, 110, "Can't save file !", menu_failure_colour()));
}

}  // namespace
