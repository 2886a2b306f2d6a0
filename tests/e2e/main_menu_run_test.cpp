// The main menu in the real program on our firmware: the menu that opens at
// start, save slots that bring back what was on the calculator's screen, and
// the exit dialog's save, which the next start restores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../menus/menu_fixture.h"
#include "menus/menu_common.h"

#include "tests/support/file_text.h"

namespace fs = std::filesystem;
using menu_test::load_picture;
using menu_test::Picture;
using menu_test::shows_highlighted;
using menu_test::shows_text;

namespace {

const fs::path BUILD = POCKET92_BUILD_DIR;

// The LCD in render mode 0 is 240x128 at (80, 56). The firmware's clock
// (status line) and its blinking cursor cell, after the characters of the
// entry line, change with time.
constexpr int LCD_X = 80, LCD_Y = 56, LCD_W = 240, LCD_H = 128;

bool same_lcd(const Picture& a, const Picture& b, int entry_length) {
  if (a.rgb.empty() || b.rgb.empty()) return false;
  int cursor_x = 3 + 6 * entry_length;
  for (int y = 0; y < LCD_H; ++y)
    for (int x = 0; x < LCD_W; ++x) {
      bool clock = y <= 8 && x >= 188;
      bool cursor = y >= 94 && y <= 101 && x >= cursor_x && x <= cursor_x + 5;
      if (!clock && !cursor && a.at(LCD_X + x, LCD_Y + y) != b.at(LCD_X + x, LCD_Y + y)) return false;
    }
  return true;
}

class MainMenuRun : public ::testing::Test {
 protected:
  fs::path home;

  void SetUp() override {
    host_test::open_screen();  // for the colours and the reference text drawn here
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fs::temp_directory_path() / (std::string("pocket92-menu-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    fs::copy(BUILD / "data", home, fs::copy_options::recursive);
    fs::copy_file(BUILD / "firmware/pocket92.rom", home / "ti92.rom");
    // UP types "1", RIGHT "2"; B is ENTER.
    std::ofstream(home / "default.kbd") << "UP=53\nRIGHT=54\n";
    std::ofstream(home / "ti92.cfg") << "ti92_render_mode=0\n";
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(home);
  }

  // Runs the program on a script; the exit code. Waits count emulated time
  // while the calculator runs, so that a busy host shifts nothing there.
  int run(const std::string& script) {
    std::ofstream(home / "script.txt") << script;
    std::string command = "cd '" + home.string() + "' && timeout 120 '" + (BUILD / "pocket92").string() +
                          "' --headless --emulated-time --speed 0 --script script.txt >output.txt 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  Picture shot(const char* name) { return load_picture((home / "scr" / name).string()); }
  std::string output() { return read_text(home / "output.txt"); }
};

// In the menu open at start, whenever the host gets there: SELECT held from
// the first poll is let go while the menu waits for that. A press alone can
// come before the menu on a busy host and be swallowed by it.
const std::string IN_START_MENU = "press SELECT\nwait 100\nrelease SELECT\nwait 300\n";
// Leaves the menu open at start and lets the firmware boot.
const std::string START = IN_START_MENU + "tap SELECT\nwait 1500\n";
// Types "12" on the entry line.
const std::string TYPE_12 = "tap UP\nwait 50\ntap RIGHT\nwait 300\n";

TEST_F(MainMenuRun, TheFirstOpeningsHighlightTheirStartItemsAndTheNextTheLastUsed) {
  std::string script = IN_START_MENU +
      "screenshot scr/start.png\n"
      "tap DOWN\nwait 50\ntap DOWN\nwait 50\ntap A\nwait 300\nscreenshot scr/settings.png\n"
      "tap Y\nwait 300\ntap SELECT\nwait 1000\n"
      "tap SELECT\nwait 300\nscreenshot scr/again.png\ntap Y\nwait 300\nquit\n";
  ASSERT_EQ(run(script), 0) << output();
  Colour selected = menu_selected_colour(), normal = menu_normal_colour();
  Picture start = shot("start.png"), settings = shot("settings.png"), again = shot("again.png");
  EXPECT_TRUE(shows_highlighted(start, 50, 95, "Load Program"));
  // (the desktop's menu, with its speed line under the clock)
  EXPECT_TRUE(shows_text(settings, show_help_background, 50, 85, "Save settings", selected));
  EXPECT_TRUE(shows_text(settings, show_help_background, 180, 65, "normal       ", normal)) << "from ti92.cfg";
  EXPECT_TRUE(shows_highlighted(again, 50, 125, "Settings"));
  EXPECT_TRUE(shows_text(again, show_menu_background, 50, 95, "Load Program", normal));
}

TEST_F(MainMenuRun, ALoadedSlotBringsBackTheLineTypedBeforeTheSave) {
  std::string script = START + TYPE_12 + "screenshot scr/typed.png\n" +
                       // Save Slot is three up from Load Program.
                       "tap SELECT\nwait 300\ntap UP\nwait 50\ntap UP\nwait 50\ntap UP\nwait 50\ntap A\n"
                       "wait 1400\nscreenshot scr/saved.png\ntap Y\nwait 300\n"
                       // Another digit and ENTER change what the screen shows.
                       "tap RIGHT\nwait 50\ntap B\nwait 400\nscreenshot scr/changed.png\n"
                       "tap SELECT\nwait 300\ntap UP\nwait 50\ntap A\nwait 1600\nscreenshot scr/loaded.png\nquit\n";
  ASSERT_EQ(run(script), 0) << output();
  EXPECT_TRUE(fs::exists(home / "save/sav_0.stz"));
  EXPECT_TRUE(menu_test::text_in_colour(shot("saved.png"), 160, 30, "1 - used", map_rgb(255, 0, 128)));
  Picture typed = shot("typed.png");
  EXPECT_FALSE(same_lcd(typed, shot("changed.png"), 2)) << "the change shows";
  EXPECT_TRUE(same_lcd(typed, shot("loaded.png"), 2));
}

TEST_F(MainMenuRun, TheChosenKeyboardSkinIsRememberedAcrossStarts) {
  // Keyboard is three down from Load Program; its menu opens on "Load
  // Keyboard", four above the skin (round the end).
  std::string to_skin = "tap SELECT\nwait 300\n";
  for (int i = 0; i < 3; ++i) to_skin += "tap DOWN\nwait 50\n";
  to_skin += "tap A\nwait 300\n";
  for (int i = 0; i < 4; ++i) to_skin += "tap DOWN\nwait 50\n";
  // Then "Exit", four below "Keyboard", saving.
  std::string save_and_exit;
  for (int i = 0; i < 4; ++i) save_and_exit += "tap DOWN\nwait 50\n";
  save_and_exit += "tap A\nwait 300\ntap A\nwait 3000\n";
  ASSERT_EQ(run(START + to_skin + "tap RIGHT\nwait 300\n" + "screenshot scr/chosen.png\ntap SELECT\nwait 300\n" +
                save_and_exit),
            0)
      << output();
  EXPECT_NE(read_text(home / "ti92.cfg").find("ti92_keyboard_skin=dark/\n"), std::string::npos)
      << read_text(home / "ti92.cfg");
  ASSERT_EQ(run(START + to_skin + "screenshot scr/again.png\ntap SELECT\nwait 300\nquit\n"), 0) << output();
  Colour selected = menu_selected_colour();
  EXPECT_TRUE(shows_text(shot("chosen.png"), show_help_background, 120, 15, "dark", selected));
  EXPECT_TRUE(shows_text(shot("again.png"), show_help_background, 120, 15, "dark", selected));
}

TEST_F(MainMenuRun, SaveAndExitWritesTheStateThatTheNextStartRestores) {
  // Exit is seven down from Load Program.
  std::string to_exit;
  for (int i = 0; i < 7; ++i) to_exit += "tap DOWN\nwait 50\n";
  std::string script = START + TYPE_12 + "screenshot scr/typed.png\ntap SELECT\nwait 300\n" + to_exit +
                       "tap A\nwait 300\ntap A\nwait 3000\nscreenshot scr/not_reached.png\n";
  ASSERT_EQ(run(script), 0) << output();
  EXPECT_FALSE(fs::exists(home / "scr/not_reached.png")) << "the program ended";
  EXPECT_TRUE(fs::exists(home / "ti92.mem"));
  EXPECT_NE(read_text(home / "ti92.cfg").find("hhc_cpu_clock=336\n"), std::string::npos);

  ASSERT_EQ(run(START + "screenshot scr/restored.png\nquit\n"), 0) << output();
  EXPECT_TRUE(same_lcd(shot("typed.png"), shot("restored.png"), 2));
}

TEST_F(MainMenuRun, AFailedSaveOnExitSaysSoAndKeepsTheProgramRunning) {
  // A directory where the settings file goes: the save fails even for
  // root, to whom a read-only directory is still writable. (A directory at
  // ti92.mem would be set aside at start.)
  fs::remove(home / "ti92.cfg");
  fs::create_directory(home / "ti92.cfg");
  std::string to_exit;
  for (int i = 0; i < 7; ++i) to_exit += "tap DOWN\nwait 50\n";
  std::string script = START + "tap SELECT\nwait 300\n" + to_exit +
                       "tap A\nwait 300\ntap A\nwait 400\nscreenshot scr/failed.png\nwait 1000\n"
                       "screenshot scr/menu.png\ntap A\nwait 300\ntap B\nwait 3000\nquit\n";
  // quit would end with 0 too; the screenshot after the failure shows the
  // program ran on.
  ASSERT_EQ(run(script), 0) << output();
  Colour red = map_rgb(255, 0, 0);
  EXPECT_TRUE(shows_text(shot("failed.png"), show_menu_background, 220, 110, "Can't save file !", red));
  EXPECT_TRUE(shows_highlighted(shot("menu.png"), 50, 205, "Exit"))
      << "the menu is open again";
  EXPECT_TRUE(fs::is_directory(home / "ti92.cfg"));
}

// A screenshot asked for in the menu that cannot be written says so on the
// screen, and why on standard error.
TEST_F(MainMenuRun, AFailedScreenshotSaysSo) {
  fs::remove_all(home / "scr");
  std::ofstream(home / "scr") << "a file where the folder belongs";
  std::string to_screenshot;
  for (int i = 0; i < 5; ++i) to_screenshot += "tap UP\nwait 50\n";
  std::string shots;
  for (int i = 0; i < 8; ++i) shots += "wait 150\nscreenshot shot" + std::to_string(i) + ".png\n";
  ASSERT_EQ(run(IN_START_MENU + to_screenshot + "tap A\n" + shots + "quit\n"), 0) << output();
  int red = 0;
  for (int i = 0; i < 8; ++i) {
    Picture p = load_picture((home / ("shot" + std::to_string(i) + ".png")).string());
    if (p.rgb.empty()) continue;
    for (int y = 115; y < 125; ++y)
      for (int x = 149; x < 149 + 6 * 17; ++x) red += p.at(x, y) == 0xF80000 ? 1 : 0;
  }
  EXPECT_GT(red, 20) << "the message in red";
  EXPECT_NE(output().find("cannot save the screenshot scr/screenshot_0.png"), std::string::npos) << output();
}

}  // namespace

namespace {

// Help shows help.txt from its top, and the next opening where it was left.
TEST_F(MainMenuRun, HelpShowsTheHelpTextAndReopensWhereLeft) {
  std::string script = "wait 300\ntap UP\nwait 100\ntap A\nwait 400\nscreenshot scr/help.png\n"
                       "tap DOWN\nwait 100\ntap SELECT\nwait 300\ntap A\nwait 400\nscreenshot scr/again.png\n"
                       "tap SELECT\nwait 300\nquit\n";
  ASSERT_EQ(run(script), 0) << output();
  std::istringstream help(read_text(home / "help.txt"));
  std::string first, second;
  std::getline(help, first);
  std::getline(help, second);
  first.resize(53, ' ');
  second.resize(53, ' ');
  Colour cyan = map_rgb(0, 255, 255);
  EXPECT_TRUE(shows_text(shot("help.png"), show_help_background, 40, 0, first.c_str(), cyan));
  EXPECT_TRUE(shows_text(shot("again.png"), show_help_background, 40, 0, second.c_str(), cyan));
}

// Comments opens the editor on comment.txt; a word typed on the on-screen
// keyboard is in the file once the editor is left, and the next opening goes
// on where the cursor was.
TEST_F(MainMenuRun, CommentsKeepsAWordTypedOnTheKeyboard) {
  // The menu is open at start on Load Program; Comments is one down. On the
  // keyboard L turns to the small letters; with the pad up and left held, X,
  // Y and B are b, a and d.
  std::string open_comments = "tap DOWN\nwait 100\ntap A\nwait 400\n";
  std::string script = IN_START_MENU + open_comments +
                       "tap START\nwait 300\ntap LTRIGGER\nwait 200\n"
                       "press UP+LEFT\nwait 200\ntap X\nwait 200\ntap Y\nwait 200\ntap B\nwait 200\n"
                       "release UP+LEFT\nwait 200\ntap START\nwait 300\ntap SELECT\nwait 500\n"
                       "screenshot scr/left.png\n";
  ASSERT_EQ(run(script + "quit\n"), 0) << output();
  EXPECT_EQ(read_text(home / "comment.txt"), "bad\r\n");
  EXPECT_TRUE(shows_highlighted(shot("left.png"), 50, 115, "Comments"))
      << "back in the main menu";

  // The next run types the word again before the one in the file, leaves,
  // reopens and types a blank with A: it lands where the cursor was left.
  ASSERT_EQ(run(script + "tap A\nwait 400\ntap A\nwait 300\ntap SELECT\nwait 500\nquit\n"), 0) << output();
  EXPECT_EQ(read_text(home / "comment.txt"), "bad bad\r\n");
}

}  // namespace
