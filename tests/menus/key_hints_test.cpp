// Every screen names its keys, in the layout in use: the console's button
// names, or the PC keys when the PC keyboard gives the buttons.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "files/data_directory.h"
#include "input/desktop_keys.h"
#include "machine/state_files.h"
#include "menu_fixture.h"
#include "menus/file_browser.h"
#include "menus/help_viewer.h"
#include "menus/keyboard_menu.h"
#include "menus/main_menu.h"
#include "menus/menu_common.h"
#include "menus/settings_menu.h"
#include "menus/text_editor.h"
#include "tests/support/temp_dir.h"

namespace {

// Runs the screens against a temporary home directory, so a file a screen opens or saves under
// HomeDir stays out of the shared data copy.
class KeyHints : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    menu_test::release_everything();
    std::snprintf(HomeDir, PATH_CAPACITY, "%s", home_.str().c_str());
    std::filesystem::create_directories(home_.path() / "92");
    std::filesystem::create_directories(home_.path() / "save");
    scan_slots();
  }
  // The layout and the working data are global, so both are put back here for the tests that
  // follow, even when a test stops halfway.
  void TearDown() override {
    key_layout = KeyLayout::Console;
    host_test::enter_data_copy();
  }
  TempDir home_;
};

void open_comments() {
  // The 16 spare bytes hold "/comment.txt" and its terminator, 13 in all, after the longest
  // HomeDir.
  char path[PATH_CAPACITY + 16];
  std::snprintf(path, sizeof path, "%s/comment.txt", HomeDir);
  edit_text_file(path);
}
// Gives the browser the argument-free form that the run column of the table needs.
void open_browser() { open_file_browser(1); }

TEST_F(KeyHints, EachScreenNamesItsKeysInTheLayoutInUse) {
  const struct {
    const char* screen;
    void (*run)();
    int x, y;  // x < 0: centred on -x
    const char *console, *pc;
  } cases[] = {
      {"main menu", run_main_menu, -299, 217, "A: choose  SELECT: back", "Enter: choose  Esc: back"},
      {"settings", run_settings_menu, 8, 226, "UP/DOWN: move  LEFT/RIGHT: change  SELECT: done  Y: cancel",
       "Up/Down: move  Left/Right: change  Esc: done  Shift: cancel"},
      {"keyboard menu", run_keyboard_menu, 256, 55, "START: pick a key", "Ins: pick a key"},
      {"browser", open_browser, 200, 15, "A: open", "Enter: open"},
      {"browser letters", open_browser, 200, 45, "START: jump to a letter", "a-z: jump to a letter"},
      {"help", show_help, 40, 231, "UP/DOWN: line  LEFT/RIGHT: page  SELECT: back",
       "Up/Down: line  Left/Right: page  Esc: back"},
      {"comments", open_comments, 2, 230, "START: keyboard  R+X/B/A: copy/cut/paste  SELECT: save",
       "Shift+arrows: select  Ctrl+C/X/V: copy/cut/paste  Esc: save"},
  };
  for (const auto& c : cases) {
    for (KeyLayout layout : {KeyLayout::Console, KeyLayout::PcKeyboard}) {
      const char* text = layout == KeyLayout::Console ? c.console : c.pc;
      SCOPED_TRACE(std::string(c.screen) + ": " + text);
      key_layout = layout;
      std::string shot = home_.file("hint.png");
      // Every run writes to the same name: without this, a screenshot that failed would be checked
      // against the picture of the run before.
      std::filesystem::remove(shot);
      // The picture is taken while the screen is still open; the SELECT after it closes the screen
      // so that the run returns.
      menu_test::run_with_script("wait 200\nscreenshot " + shot + "\ntap SELECT\n", c.run);
      key_layout = KeyLayout::Console;
      // A character is 6 pixels wide, so half the text is 3 per character: the 23 characters of
      // "A: choose  SELECT: back" centred on 299 start at 299 - 69 = 230.
      int x = c.x >= 0 ? c.x : -c.x - 3 * static_cast<int>(std::strlen(text));
      // Whole: the cells of the text over the screen's own picture.
      void (*background)() = c.run == run_main_menu ? show_menu_background : show_help_background;
      EXPECT_TRUE(menu_test::shows_text(menu_test::load_picture(shot), background, x, c.y, text, menu_hint_colour()));
    }
  }
}

}  // namespace
