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

constexpr int VALUE_X = 180;
constexpr int ROW_Y[9] = {15, 25, 35, 45, 55, 65, 75, 85, 105};
const char* const LABELS[9] = {"Swap Analog/Cursor :", "Clock frequency    :", "Skip frame         :",
                               "Display fps        :", "Video Mode         :", "Grey levels        :",
                               "Save settings",        "Reset settings",       "Back to Menu"};
constexpr int SAVE_ITEM = 6, RESET_ITEM = 7, BACK_ITEM = 8;

std::string taps(const char* button, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += std::string("tap ") + button + "\n";
  return s;
}

class SettingsMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    menu_test::release_everything();
    std::snprintf(HomeDir, PATH_CAPACITY, "%s", home_.str().c_str());
    saved_ = settings;
    settings = {0, 3, 0, CPU_CLOCK_DEFAULT, CPU_CLOCK_DEFAULT, 0, 7, 1};
  }
  void TearDown() override {
    settings = saved_;
    host_test::enter_data_copy();
  }
  std::string shot(const char* name) const { return home_.file(name); }

  TempDir home_;
  Settings saved_{};
};

TEST_F(SettingsMenu, ValuesStepClampAndWrap) {
  const struct {
    const char* what;
    int item;
    int32_t Settings::*field;
    int32_t start;
    std::string keys;
    int32_t want;
  } cases[] = {
      {"clock 336 plus ten steps is clamped", 1, &Settings::hhc_cpu_clock, 336, taps("RIGHT", 10), 432},
      {"clock 432 one step down", 1, &Settings::hhc_cpu_clock, 432, taps("LEFT", 1), 422},
      {"clock stays at 224", 1, &Settings::hhc_cpu_clock, 224, taps("LEFT", 1), 224},
      {"clock 500 from the file up", 1, &Settings::hhc_cpu_clock, 500, taps("RIGHT", 1), 432},
      {"clock 500 from the file down", 1, &Settings::hhc_cpu_clock, 500, taps("LEFT", 1), 490},
      {"the largest clock a file may hold, up", 1, &Settings::hhc_cpu_clock, INT32_MAX, taps("RIGHT", 1), 432},
      {"the smallest clock a file may hold, down", 1, &Settings::hhc_cpu_clock, INT32_MIN, taps("LEFT", 1), 224},
      {"A steps the clock down", 1, &Settings::hhc_cpu_clock, 336, taps("A", 1), 326},
      {"skip stops at 25", 2, &Settings::hhc_skip_max_frame, 24, taps("RIGHT", 3), 25},
      {"skip stops at 0", 2, &Settings::hhc_skip_max_frame, 1, taps("LEFT", 3), 0},
      {"A at skip 0", 2, &Settings::hhc_skip_max_frame, 0, taps("A", 1), 0},
      {"mode max wraps to normal", 4, &Settings::ti92_render_mode, 3, taps("RIGHT", 1), 0},
      {"mode normal wraps to max", 4, &Settings::ti92_render_mode, 0, taps("LEFT", 1), 3},
      {"A on mode steps down", 4, &Settings::ti92_render_mode, 0, taps("A", 1), 3},
      {"A toggles the swap on", 0, &Settings::hhc_reverse_analog, 0, taps("A", 1), 1},
      {"LEFT toggles the swap off", 0, &Settings::hhc_reverse_analog, 1, taps("LEFT", 1), 0},
      {"RIGHT twice toggles fps back", 3, &Settings::ti92_view_fps, 0, taps("RIGHT", 2), 0},
      {"B toggles fps", 3, &Settings::ti92_view_fps, 0, taps("B", 1), 1},
      {"RIGHT turns grey levels off", 5, &Settings::ti92_grey_levels, 1, taps("RIGHT", 1), 0},
      {"A turns grey levels on", 5, &Settings::ti92_grey_levels, 0, taps("A", 1), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    settings.*c.field = c.start;
    settings_menu_item = c.item;
    run_with_script(c.keys + "tap SELECT\n", run_settings_menu);
    EXPECT_EQ(settings.*c.field, c.want);
    EXPECT_EQ(settings.frame_skip_countdown, 0) << "applied";
    EXPECT_EQ(settings.applied_clock, settings.hhc_cpu_clock);
  }
}

TEST_F(SettingsMenu, ShowsTheValuesOfSettingsAndTheHighlight) {
  settings.hhc_cpu_clock = 500;
  settings.hhc_reverse_analog = 1;
  settings.hhc_skip_max_frame = 7;
  settings.ti92_view_fps = 1;
  settings.ti92_render_mode = 2;
  settings.ti92_grey_levels = 0;
  settings_menu_item = SAVE_ITEM;
  run_with_script("wait 200\nscreenshot " + shot("a.png") + "\ntap UP\nwait 200\nscreenshot " + shot("b.png") +
                      "\ntap Y\n",
                  run_settings_menu);
  menu_test::Picture a = load_picture(shot("a.png")), b = load_picture(shot("b.png"));
  Colour normal = menu_normal_colour(), selected = menu_selected_colour();
  const char* values[6] = {"yes ", "500 ", "7   ", "on  ", "x125         ", "off"};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(LABELS[i]);
    EXPECT_TRUE(shows_text(a, show_help_background, 50, ROW_Y[i], LABELS[i], normal));
    EXPECT_TRUE(shows_text(a, show_help_background, VALUE_X, ROW_Y[i], values[i], normal));
  }
  EXPECT_TRUE(shows_text(a, show_help_background, 50, ROW_Y[SAVE_ITEM], LABELS[SAVE_ITEM], selected));
  EXPECT_TRUE(shows_text(a, show_help_background, 50, ROW_Y[BACK_ITEM], LABELS[BACK_ITEM], normal));
  // UP moves the highlight to the grey levels, label and value.
  EXPECT_TRUE(shows_text(b, show_help_background, 50, ROW_Y[5], LABELS[5], selected));
  EXPECT_TRUE(shows_text(b, show_help_background, VALUE_X, ROW_Y[5], values[5], selected));
  EXPECT_TRUE(shows_text(b, show_help_background, 50, ROW_Y[SAVE_ITEM], LABELS[SAVE_ITEM], normal));
  EXPECT_EQ(settings_menu_item, 5);
}

TEST_F(SettingsMenu, YLeavesWithoutApplyingAndTheNextOpeningShowsSettings) {
  const Settings before = settings;
  settings_menu_item = 1;
  run_with_script(taps("RIGHT", 3) + "tap DOWN\ntap DOWN\ntap DOWN\ntap LEFT\ntap Y\n", run_settings_menu);
  EXPECT_EQ(std::memcmp(&settings, &before, sizeof settings), 0);
  EXPECT_EQ(settings_menu_item, 4);
  run_with_script("wait 200\nscreenshot " + shot("again.png") + "\ntap Y\n", run_settings_menu);
  menu_test::Picture again = load_picture(shot("again.png"));
  EXPECT_TRUE(shows_text(again, show_help_background, VALUE_X, ROW_Y[1], "336 ", menu_normal_colour()));
  EXPECT_TRUE(shows_text(again, show_help_background, VALUE_X, ROW_Y[4], "max          ", menu_selected_colour()));
}

TEST_F(SettingsMenu, ResetShowsTheDefaultsAndWritesNoFile) {
  settings = {1, 1, 1, 400, 400, 9, 5, 0};
  settings_menu_item = RESET_ITEM;
  run_with_script("tap A\nwait 300\nscreenshot " + shot("message.png") + "\nwait 1200\nscreenshot " +
                      shot("after.png") + "\ntap Y\n",
                  run_settings_menu);
  menu_test::Picture message = load_picture(shot("message.png")), after = load_picture(shot("after.png"));
  EXPECT_TRUE(text_in_colour(message, 210, 110, "Reset Settings !", menu_failure_colour()));
  const char* defaults[6] = {"no  ", "336 ", "0   ", "off ", "max          ", "on "};
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(shows_text(after, show_help_background, VALUE_X, ROW_Y[i], defaults[i], menu_normal_colour()))
        << defaults[i];
  EXPECT_FALSE(text_in_colour(after, 210, 110, "Reset Settings !", menu_failure_colour())) << "gone after a second";
  // Reset changes Settings at once; Y afterwards does not undo it.
  EXPECT_EQ(settings.hhc_cpu_clock, 336);
  EXPECT_EQ(settings.ti92_render_mode, 3);
  EXPECT_EQ(settings.hhc_reverse_analog, 0);
  EXPECT_EQ(settings.ti92_grey_levels, 1);
  EXPECT_EQ(settings.applied_clock, 336);
  EXPECT_FALSE(std::filesystem::exists(home_.file("ti92.cfg")));
}

TEST_F(SettingsMenu, RResetsAppliesAndLeaves) {
  settings = {1, 1, 1, 400, 400, 9, 5, 1};
  settings_menu_item = 1;
  run_with_script("tap RIGHT\ntap A+RTRIGGER\n", run_settings_menu);
  EXPECT_EQ(settings.hhc_cpu_clock, 336);
  EXPECT_EQ(settings.hhc_skip_max_frame, 0);
  EXPECT_EQ(settings.frame_skip_countdown, 0);
  EXPECT_FALSE(std::filesystem::exists(home_.file("ti92.cfg")));
}

TEST_F(SettingsMenu, SaveAppliesAndWritesTheFile) {
  settings_menu_item = 1;
  run_with_script("tap RIGHT\n" + taps("DOWN", 4) + "tap LEFT\ntap DOWN\ntap A\nwait 300\nscreenshot " +
                      shot("saved.png") + "\nwait 1000\ntap Y\n",
                  run_settings_menu);
  EXPECT_EQ(settings.hhc_cpu_clock, 346);
  EXPECT_EQ(settings.applied_clock, 346);
  std::string file = read_text(home_.file("ti92.cfg"));
  EXPECT_NE(file.find("hhc_cpu_clock=346\n"), std::string::npos) << file;
  EXPECT_NE(file.find("ti92_render_mode=3\n"), std::string::npos) << file;
  EXPECT_NE(file.find("ti92_grey_levels=0\n"), std::string::npos) << file;
  EXPECT_EQ(settings.ti92_grey_levels, 0);
  EXPECT_TRUE(text_in_colour(load_picture(shot("saved.png")), 210, 110, "File saved !", menu_success_colour()));
}

TEST_F(SettingsMenu, AFailedSaveSaysSoAndHasAppliedTheValues) {
  // A directory where the file should be: no write can succeed, not even as root.
  std::filesystem::create_directory(home_.file("ti92.cfg"));
  settings_menu_item = 2;
  run_with_script("tap RIGHT\n" + taps("DOWN", 4) + "tap B\nwait 300\nscreenshot " + shot("failed.png") +
                      "\nwait 1000\ntap Y\n",
                  run_settings_menu);
  EXPECT_EQ(settings.hhc_skip_max_frame, 1);
  EXPECT_TRUE(
      text_in_colour(load_picture(shot("failed.png")), 210, 110, "Can't save file !", menu_failure_colour()));
}

}  // namespace
