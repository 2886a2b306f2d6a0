// The file browser over small directory trees: what is listed for each
// class, walking and the parent rule, the letter jump, deleting, the path
// limits, and what opening a chosen file gives.
#include "menus/file_browser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/key_mapping.h"
#include "input/onscreen_keyboard.h"
#include "machine/link_port.h"
#include "machine/startup.h"
#include "files/file_listing.h"
#include "menu_fixture.h"
#include "menus/menu_common.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text = "") {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> shown() {
  std::vector<std::string> names;
  for (int i = 0; i < ListingCount; ++i) names.push_back(ListingOrder[i]->name);
  return names;
}

std::string numbered(char initial, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "%c%d.92p", initial, i);
  return name;
}

std::string highlighted() { return ListingOrder[browser_memory.cursor]->name; }

ButtonSample sample(ButtonMask mask) {
  static uint32_t time = 0;
  time += 20000;
  return ButtonSample{mask, time};
}

// The tree is built in a temporary data directory that is also the working
// directory, as HomeDir "." is on the console.
class FileBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    ASSERT_EQ(chdir(home_.str().c_str()), 0);
    browser_memory = BrowserMemory{};
    menu_test::release_everything();
    reset_mapping_to_defaults();
  }
  void TearDown() override { menu_test::release_everything(); }

  // A run in dir as browse_files starts it.
  BrowserRun start_run(const char* dir, int wanted_class = FILE_CLASS_CALCULATOR) {
    BrowserRun run;
    std::snprintf(start_, sizeof start_, "%s", dir);
    std::snprintf(run.directory, sizeof run.directory, "%s", dir);
    run.start_directory = start_;
    browser_memory.wanted_class = wanted_class;
    browser_list(run);
    return run;
  }

  // Each mask in turn as a press and a release.
  int step(BrowserRun& run, std::initializer_list<ButtonMask> masks) {
    int result = -1;
    for (ButtonMask mask : masks) {
      for (ButtonMask m : {mask, ButtonMask{0}}) {
        result = browser_sample(run, sample(m), chosen_);
        if (result >= 0) return result;
      }
    }
    return result;
  }

  static void tap_all(std::initializer_list<ButtonMask> masks) {
    for (ButtonMask mask : masks) menu_test::tap(mask);
  }

  TempDir home_;
  char start_[BROWSER_PATH_LIMIT + 1] = "";
  char chosen_[BROWSER_PATH_LIMIT + 1] = "";
};

TEST_F(FileBrowserTest, ClassifiesByTheLastExtension) {
  struct Case {
    const char* name;
    int want;
  } cases[] = {
      {"game.92p", 1},     {"GAME.92P", 1},   {"x.9xz", 1},         {"./92/games/x.92p", 1},
      {"layout.KBD", 2},   {"default.kbd", 2}, {"layout.kbd.bak", 0}, {"layout.kbdx", 0},
      {"noext", 0},        {"notes.txt", 0},   {"x.92p.txt", 0},      {"", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(classify_file(c.name), c.want) << c.name;
}

TEST_F(FileBrowserTest, ListsDirectoriesAndTheWantedClassOnly) {
  for (const char* dir : {"92/b", "92/A", "92/.cache"}) fs::create_directories(home_.path() / dir);
  for (const char* file : {"game.92p", "Hero.92P", "x.9xz", "layout.KBD", "layout.kbd.bak", "noext", "readme.txt",
                           ".hidden.92p", "92"})
    write_file(home_.path() / "92" / file);

  start_run("./92/", FILE_CLASS_CALCULATOR);
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "A/", "b/", "game.92p", "Hero.92P", "x.9xz"}));
  start_run("./92/", FILE_CLASS_KEYBOARD);
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "A/", "b/", "layout.KBD"}));
  // A start directory that is not there still offers the way back.
  start_run("./92/missing/");
  EXPECT_EQ(shown(), (std::vector<std::string>{".."}));
}

TEST_F(FileBrowserTest, ParentHighlightsTheDirectoryLeftAndStopsAtTheDataDirectory) {
  for (const char* dir : {"92", "a", "b", "c", "d", "kbd"}) fs::create_directories(home_.path() / dir);
  BrowserRun run = start_run("./92/");
  step(run, {BUTTON_X});
  EXPECT_STREQ(run.directory, "./");
  EXPECT_EQ(highlighted(), "92/");
  // X and ".." in the data directory do nothing.
  step(run, {BUTTON_X});
  EXPECT_STREQ(run.directory, "./");
  EXPECT_EQ(highlighted(), "92/");
  step(run, {BUTTON_UP, BUTTON_UP, BUTTON_UP, BUTTON_UP, BUTTON_UP, BUTTON_UP, BUTTON_B});
  EXPECT_EQ(browser_memory.cursor, 0);
  EXPECT_STREQ(run.directory, "./");

  // Down into 92/ and back up through ".." lands on 92/ again.
  step(run, {BUTTON_DOWN, BUTTON_A});
  EXPECT_STREQ(run.directory, "./92/");
  EXPECT_EQ(browser_memory.cursor, 0);
  step(run, {BUTTON_B});
  EXPECT_STREQ(run.directory, "./");
  EXPECT_EQ(highlighted(), "92/");
}

TEST_F(FileBrowserTest, PadMovesByOneAndTenWithinTheListAndTheWindowFollows) {
  for (int i = 0; i < 4; ++i) write_file(home_.path() / "92" / numbered('f', i));
  BrowserRun run = start_run("./92/");
  ASSERT_EQ(ListingCount, 5);
  struct Case {
    ButtonMask button;
    int want;
  } cases[] = {{BUTTON_RIGHT, 4}, {BUTTON_DOWN, 4}, {BUTTON_UP, 3}, {BUTTON_LEFT, 0}, {BUTTON_UP, 0}};
  for (const Case& c : cases) {
    step(run, {c.button});
    EXPECT_EQ(browser_memory.cursor, c.want) << "after button " << c.button;
  }

  for (int i = 4; i < 40; ++i) write_file(home_.path() / "92" / numbered('g', i + 10));
  run = start_run("./92/");
  step(run, {BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_DOWN});
  EXPECT_EQ(browser_memory.cursor, 21);
  EXPECT_EQ(run.top, 2) << "the highlight is the last of the 20 rows";
  step(run, {BUTTON_LEFT, BUTTON_LEFT});
  EXPECT_EQ(run.top, 1);
  EXPECT_EQ(browser_memory.cursor, 1);
}

// Once the list has scrolled, the highlight is drawn on the chosen entry's
// row and on no other.
TEST_F(FileBrowserTest, TheHighlightStaysOnTheChosenRowWhenTheListHasScrolled) {
  for (int i = 0; i < 40; ++i) write_file(home_.path() / "92" / numbered('g', i + 10));
  BrowserRun run = start_run("./92/");
  step(run, {BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_UP});
  ASSERT_EQ(browser_memory.cursor, 29);
  ASSERT_GT(run.top, 0);
  draw_browser(run);
  const Colour selected = menu_selected_colour();
  for (int row = 0; row < 20; ++row) {
    int y = 15 + 10 * row;
    EXPECT_EQ(menu_test::pixels_in_text(0, y, 20, selected) > 0, run.top + row == 29)
        << "row " << row << " (" << ListingOrder[run.top + row]->name << ")";
  }
}

TEST_F(FileBrowserTest, LetterJumpWalksTheEntriesWithThatInitialAndWrapsToTheFirst) {
  fs::create_directories(home_.path() / "92/data");
  for (const char* file : {"demo.92p", "dodge.92p", "easy.92p"}) write_file(home_.path() / "92" / file);
  BrowserRun run = start_run("./92/");
  ASSERT_EQ(shown(), (std::vector<std::string>{"..", "data/", "demo.92p", "dodge.92p", "easy.92p"}));
  for (const char* want : {"data/", "demo.92p", "dodge.92p", "data/"}) {
    browser_letter_jump(run, 'D');
    EXPECT_EQ(highlighted(), want);
  }
  // Another letter starts from the top; one nothing begins with leaves the
  // highlight alone; moving ends the walk, so D starts over.
  browser_letter_jump(run, 'E');
  EXPECT_EQ(highlighted(), "easy.92p");
  browser_letter_jump(run, 'Q');
  EXPECT_EQ(highlighted(), "easy.92p");
  EXPECT_EQ(browser_memory.last_jump_index, -1);
  browser_letter_jump(run, 'D');
  step(run, {BUTTON_DOWN});
  browser_letter_jump(run, 'D');
  EXPECT_EQ(highlighted(), "data/");
}

TEST_F(FileBrowserTest, OnScreenKeyboardJumpsByLetterAndItsEnterOpens) {
  fs::create_directories(home_.path() / "92/data");
  for (const char* file : {"demo.92p", "dodge.92p"}) write_file(home_.path() / "92" / file);
  write_file(home_.path() / "92/data/inner.92p");
  BrowserRun run = start_run("./92/");
  keyboard_navigation = KeyboardNavigation{};
  // START shows the keyboard; L turns to the small letters, where UP+LEFT
  // with B is "d" and X with the pad neutral is ENTER1. Every key wants a
  // sample without it first.
  step(run, {BUTTON_START, BUTTON_LTRIGGER});
  ASSERT_TRUE(run.keyboard_shown);
  for (const char* want : {"data/", "demo.92p", "dodge.92p", "data/"}) {
    step(run, {BUTTON_UP | BUTTON_LEFT | BUTTON_B});
    EXPECT_EQ(highlighted(), want);
  }
  // ENTER1 opens data/ as B would; there "i" (UP+RIGHT with Y) and ENTER1
  // choose inner.92p.
  step(run, {BUTTON_X});
  EXPECT_STREQ(run.directory, "./92/data/");
  EXPECT_EQ(step(run, {BUTTON_UP | BUTTON_RIGHT | BUTTON_Y, BUTTON_X}), 1);
  EXPECT_STREQ(chosen_, "./92/data/inner.92p");

  // SELECT or START on the keyboard hide it.
  for (ButtonMask close : {BUTTON_SELECT, BUTTON_START}) {
    run = start_run("./92/");
    step(run, {BUTTON_START});
    ASSERT_TRUE(run.keyboard_shown);
    step(run, {close});
    EXPECT_FALSE(run.keyboard_shown);
  }
}

TEST_F(FileBrowserTest, ChoosingInASubdirectoryIsRememberedAndCancelKeepsTheStart) {
  write_file(home_.path() / "92/top.92p");
  write_file(home_.path() / "92/games/x.92p");
  char start[BROWSER_PATH_LIMIT + 1] = "./92/";
  tap_all({BUTTON_DOWN, BUTTON_B, BUTTON_DOWN, BUTTON_A});
  ASSERT_EQ(browse_files(chosen_, start), 1);
  EXPECT_STREQ(chosen_, "./92/games/x.92p");
  EXPECT_STREQ(start, "./92/games/");

  tap_all({BUTTON_X, BUTTON_Y});
  EXPECT_EQ(browse_files(chosen_, start), 0);
  EXPECT_STREQ(start, "./92/games/");
  tap_all({BUTTON_SELECT});
  EXPECT_EQ(browse_files(chosen_, start), 0);
}

TEST_F(FileBrowserTest, DeletingAsksForBAndNeverTouchesDirectories) {
  fs::create_directories(home_.path() / "92/sub");
  for (const char* file : {"a.92p", "b.92p"}) write_file(home_.path() / "92" / file);
  BrowserRun run = start_run("./92/");
  ASSERT_EQ(shown(), (std::vector<std::string>{"..", "sub/", "a.92p", "b.92p"}));

  // On a directory R asks nothing: the taps waiting in the queue stay there.
  // (Were it to ask, it would take them as the answer and go on.)
  menu_test::tap(BUTTON_B);
  menu_test::tap(BUTTON_B);
  step(run, {BUTTON_DOWN, BUTTON_RTRIGGER});
  ButtonSample s;
  poll_buttons(&s);
  EXPECT_EQ(s.mask, BUTTON_B) << "R on a directory waited for an answer";
  menu_test::release_everything();
  EXPECT_TRUE(fs::exists(home_.path() / "92/sub"));

  // The answer follows the release of R, as on the console.
  step(run, {BUTTON_DOWN});
  menu_test::tap(BUTTON_RTRIGGER);
  menu_test::tap(BUTTON_A);
  std::snprintf(start_, sizeof start_, "elsewhere");
  browser_sample(run, sample(BUTTON_RTRIGGER), chosen_);
  EXPECT_TRUE(fs::exists(home_.path() / "92/a.92p"));
  EXPECT_EQ(ListingCount, 4);
  EXPECT_STREQ(start_, "./92/") << "asked about a file here, the next opening starts here too";

  menu_test::tap(BUTTON_RTRIGGER);
  menu_test::tap(BUTTON_B);
  std::snprintf(start_, sizeof start_, "elsewhere");
  browser_sample(run, sample(BUTTON_RTRIGGER), chosen_);
  EXPECT_FALSE(fs::exists(home_.path() / "92/a.92p"));
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "sub/", "b.92p"}));
  EXPECT_EQ(highlighted(), "b.92p");
  EXPECT_STREQ(start_, "./92/") << "the next opening starts where the file was";
}

TEST_F(FileBrowserTest, AFileThatCannotBeDeletedStaysInTheList) {
  write_file(home_.path() / "92/stuck.92p");
  BrowserRun run = start_run("./92/");
  // Between listing and deleting the name became a directory with content.
  fs::remove(home_.path() / "92/stuck.92p");
  write_file(home_.path() / "92/stuck.92p/inside");
  step(run, {BUTTON_DOWN});
  browser_delete_highlighted(run, true);
  EXPECT_EQ(shown(), (std::vector<std::string>{"..", "stuck.92p"}));
  EXPECT_TRUE(fs::exists(home_.path() / "92/stuck.92p/inside"));
}

TEST_F(FileBrowserTest, PathsOverTheirLimitsAreRefusedNotCut) {
  // "./92/" + 200 + "/" is 206 characters: a 60-character name makes the
  // chosen path 266, over 255.
  const std::string mid(200, 'm');
  const std::string long_file = std::string(56, 'f').append(".92p");
  const std::string one_down = std::string("./92/").append(mid).append("/");
  const std::string two_down = std::string(one_down).append(mid).append("/");
  write_file(home_.path() / "92" / mid / long_file);
  write_file(home_.path() / "92" / mid / "ok.92p");
  BrowserRun run = start_run(one_down.c_str());
  ASSERT_EQ(shown(), (std::vector<std::string>{"..", long_file, "ok.92p"}));
  testing::internal::CaptureStderr();
  EXPECT_EQ(step(run, {BUTTON_DOWN, BUTTON_B}), -1) << "a path over 255 was chosen";
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("the path is too long"), std::string::npos) << said;
  EXPECT_EQ(step(run, {BUTTON_DOWN, BUTTON_B}), 1);
  EXPECT_EQ(std::string(chosen_), std::string(one_down).append("ok.92p"));

  // Three levels of 200 make 608 characters, over the 511 of the current
  // directory: the third is not entered.
  fs::create_directories(home_.path() / "92" / mid / mid / mid);
  run = start_run(one_down.c_str());
  browser_memory.cursor = 0;
  step(run, {BUTTON_DOWN, BUTTON_B});
  EXPECT_EQ(std::string(run.directory), two_down);
  step(run, {BUTTON_DOWN, BUTTON_B});
  EXPECT_EQ(std::string(run.directory), two_down);
  EXPECT_EQ(highlighted(), std::string(mid).append("/"));
}

TEST_F(FileBrowserTest, OpeningHandsTheChoiceOnAndReportsWhatHappened) {
  // The first tap of each opening is the press that opened the browser,
  // whose release it waits for.
  // A keyboard file is loaded into ButtonMap.
  write_file(home_.path() / "kbd/mine.kbd", "UP=5\n");
  tap_all({BUTTON_A, BUTTON_DOWN, BUTTON_B});
  EXPECT_EQ(open_file_browser(FILE_CLASS_KEYBOARD), 1);
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_UP], 5);
  EXPECT_STREQ(browser_memory.keyboard_directory, "./kbd/");

  // The same highlight serves the calculator files, which start in 92/.
  write_file(home_.path() / "92/empty.92p");
  fs::create_symlink("gone.92p", home_.path() / "92/vanished.92p");
  // Each refusal says why on standard error.
  tap_all({BUTTON_A, BUTTON_A});
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_file_browser(FILE_CLASS_CALCULATOR), -1) << "an empty file cannot be sent";
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot send ./92/empty.92p: it is too short"), std::string::npos) << said;
  tap_all({BUTTON_A, BUTTON_DOWN, BUTTON_A});
  testing::internal::CaptureStderr();
  EXPECT_EQ(open_file_browser(FILE_CLASS_CALCULATOR), -1) << "a file gone since the listing";
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("vanished.92p: it is no longer there"), std::string::npos) << said;
  tap_all({BUTTON_A, BUTTON_Y});
  EXPECT_EQ(open_file_browser(FILE_CLASS_CALCULATOR), 0);
}

TEST(BrowserRows, LongNamesAreShortenedKeepingTheirEndsApart) {
  const struct {
    const char* name;
    const char* row;  // "…" is one cell
  } cases[] = {
      {"short.92p", "short.92p                     "},
      {"exactly_thirty_characters.92p", "exactly_thirty_characters.92p "},
      {"first_program_with_a_long_name_v1.92p", "first_program_wit" "\xE2\x80\xA6" "_name_v1.92p"},
      {"first_program_with_a_long_name_v2.92p", "first_program_wit" "\xE2\x80\xA6" "_name_v2.92p"},
      {"a_folder_with_a_rather_long_name/", "a_folder_with_a_rat" "\xE2\x80\xA6" "long_name/"},
      {"no_extension_at_all_in_this_long_name", "no_extension_at_all_" "\xE2\x80\xA6" "long_name"},
      {"x.an_extension_longer_than_half_the_row", "x.an_extension_longe" "\xE2\x80\xA6" "f_the_row"},
  };
  for (const auto& c : cases) {
    char row[64];
    shorten_name(c.name, 30, row, sizeof row);
    EXPECT_STREQ(row, c.row) << c.name;
  }
}

}  // namespace
