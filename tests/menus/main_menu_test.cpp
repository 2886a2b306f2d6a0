// The main menu driven by scripted buttons: the highlight and its repeat,
// the slot selection, the resets and their prompt, and the exit dialog when
// a save fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/state.h"
#include "platform/screenshot.h"
#include "platform/settings.h"
#include "machine/lcd.h"
#include "machine/memory.h"
#include "machine/startup.h"
#include "machine/state_files.h"
#include "menu_fixture.h"
#include "menus/main_menu.h"
#include "menus/menu_common.h"
#include "tests/support/temp_dir.h"

using menu_test::load_picture;
using menu_test::Picture;
using menu_test::run_with_script;
using menu_test::shows_text;
using menu_test::text_in_colour;

namespace {

// Each test sets the menu's globals, runs run_main_menu to its end under a button script, and then
// checks those globals, the slot files, the processor's registers or screenshots taken on the way.
// The screenshots go into the test's temporary folder and are read back after the menu has
// returned, so one run can be checked at several moments. Expected pictures are drawn again with
// the menu's own drawing calls and compared pixel by pixel, or searched for a colour. Since the
// run lasts until the menu returns, a script ends with a button that closes the menu, unless the
// action under test closes it. Runs that may end the program go into a child process.
struct Label {
  int y;
  const char* text;
};
// The index is the item number that main_menu_item holds, so LABELS[7] is "Settings" with its text
// cells starting at row 125. Changing the order or a row here must go with the menu itself.
constexpr Label LABELS[13] = {{15, "Save Screenshot :"}, {35, "Load Slot"}, {45, "Save Slot"}, {55, "Delete Slot"},
                              {75, "Help"},  {95, "Load Program"}, {115, "Comments"}, {125, "Settings"},
                              {135, "Keyboard"}, {155, "Reset"}, {165, "Hard Reset"}, {185, "Back"},
                              {205, "Exit"}};

// Stores the highest byte first: 0x4000 becomes 00 00 40 00.
void put_long(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Pixels in the title's colour left and right of where a slot's picture
// goes (the title card spans x 207 to 391).
int title_pixels_beside_picture(const Picture& p) {
  // -1 fails both kinds of check made on this count, equal to 0 and greater than 0, so a picture
  // that could not be loaded never passes as one without title pixels.
  if (p.rgb.empty()) return -1;
  // The screenshot keeps fewer bits of each colour than map_rgb is given, so the colour is
  // compared in its stored form.
  uint32_t title = menu_test::stored_rgb(map_rgb(206, 222, 248));
  int n = 0;
  // The slot picture takes 120 columns, 239 to 358, and 64 rows from 152. What is counted are the
  // 32 columns left of it and the 33 right of it, in the same rows.
  for (int y = 152; y < 216; ++y)
    for (int x = 207; x < 392; ++x)
      if ((x < 239 || x >= 359) && p.at(x, y) == title) ++n;
  return n;
}

// Gives each test an empty home folder, cleared RAM and known register and vector values, so that
// a reset, a load or a save leaves a trace that can be told from the starting state.
class MainMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    menu_test::release_everything();
    // The memory outlives a single test, so it is set up once and only cleared afterwards.
    if (!ram_buffer) {
      ASSERT_TRUE(setup_memory(256, 1048576));
    }
    // Removes the marker bytes that earlier tests left at 0x300; the vectors must be written after
    // this.
    std::memset(ram_buffer, 0, ram_size);
    // Reset vectors: the calculator's RAM at address 0 and the ROM's own.
    put_long(ram_buffer, 0x4000);
    // The first long goes to the stack pointer a[7], the second to the program counter. RAM and
    // ROM hold different pairs, so the values after a reset tell which vectors were used.
    put_long(ram_buffer + 4, 0x1000);
    put_long(rom_buffer, 0x8000);
    put_long(rom_buffer + 4, 0x2000);
    // Matches neither vector, so any reset changes it; untouched() relies on this.
    cpu.a[7] = 0xABCD0;
    std::snprintf(HomeDir, PATH_CAPACITY, "%s", home_.str().c_str());
    std::filesystem::create_directory(home_.path() / "save");
    // Must come after HomeDir is set, so that the slots are those of this test's folder and not of
    // the previous test's.
    scan_slots();
    // The settings are global and a test changes them, so TearDown puts this copy back.
    saved_settings_ = settings;
    screenshot_countdown = 0;
  }
  void TearDown() override {
    settings = saved_settings_;
    machine_started = false;
    host_test::enter_data_copy();
  }
  std::string shot(const char* name) const { return home_.file(name); }
  // Yields a whole script line with its newline, ready to be joined between other commands.
  std::string screenshot(const char* name) const { return std::string("screenshot ") + shot(name) + "\n"; }
  // Looks at the stack pointer alone, which is enough because both resets load it with another
  // value.
  bool untouched() const { return cpu.a[7] == 0xABCD0; }

  TempDir home_;
  Settings saved_settings_{};
};

TEST_F(MainMenu, LayoutColoursAndTheHighlightThatSurvives) {
  main_menu_item = 7;
  screenshot_counter = 3;
  // Two UPs lead from 7 to 5, and Y closes the menu. The second run moves nothing, so its
  // highlight can only come from the item kept in main_menu_item.
  run_with_script("wait 100\n" + screenshot("first.png") + "tap UP\ntap UP\ntap Y\n", run_main_menu);
  EXPECT_EQ(main_menu_item, 5);
  run_with_script("wait 100\n" + screenshot("second.png") + "tap SELECT\n", run_main_menu);

  Picture first = load_picture(shot("first.png")), second = load_picture(shot("second.png"));
  Colour normal = menu_normal_colour();
  for (int i = 0; i < 13; ++i) {
    SCOPED_TRACE(LABELS[i].text);
    // The highlighted item has the bar behind it and another text colour, so the plain comparison
    // below would fail for it.
    if (i == 7) {
      EXPECT_TRUE(menu_test::shows_highlighted(first, 50, LABELS[i].y, LABELS[i].text));
      continue;
    }
    Colour want = i == 12 ? map_rgb(255, 0, 0) : i == 4 ? map_rgb(0, 255, 0) : normal;
    EXPECT_TRUE(shows_text(first, show_menu_background, 50, LABELS[i].y, LABELS[i].text, want));
  }
  EXPECT_TRUE(shows_text(first, show_menu_background, 180, 15, "3   ", normal)) << "the screenshot number";
  for (int slot = 0; slot < 5; ++slot) {
    char line[40];
    // The padding adds 23 blanks to the 9 characters of "1 - empty". All 32 cells are compared, so
    // anything left behind the text on that line fails the test.
    std::snprintf(line, sizeof line, "%d - empty%23s", slot + 1, "");
    EXPECT_TRUE(shows_text(first, show_menu_background, 160, 30 + 10 * slot, line,
                           slot == main_menu_slot ? map_rgb(255, 0, 128) : normal))
        << slot;
  }
  // Half of the 23 characters, at 6 pixels each, is 3 * 23 = 69, which centres the hint on x 299.
  EXPECT_TRUE(shows_text(first, show_menu_background, 299 - 3 * 23, 217, "A: choose  SELECT: back", menu_hint_colour()))
      << "the keys, by the console's names under the dummy driver";
  // The next opening highlights the item last used.
  EXPECT_TRUE(menu_test::shows_highlighted(second, 50, 95, "Load Program"));
  EXPECT_TRUE(shows_text(second, show_menu_background, 50, 125, "Settings", normal));
}

TEST_F(MainMenu, TheHighlightIsABarBehindTheItemWhateverItsColour) {
  // Help and Exit have colours of their own: the bar tells them apart.
  uint32_t bar = menu_test::stored_rgb(map_rgb(40, 78, 120));
  for (int item : {4, 12, 0, 7}) {
    SCOPED_TRACE(LABELS[item].text);
    main_menu_item = item;
    run_with_script("wait 100\n" + screenshot("bar.png") + "tap SELECT\n", run_main_menu);
    Picture p = load_picture(shot("bar.png"));
    for (int i = 0; i < 13; ++i) {
      // Right of the longest label, inside the panel.
      int bar_pixels = 0;
      // Counts 105 columns in the last row of the label's ten-row cell. More than 90 must have the
      // bar's colour, which leaves room for up to 14 that differ.
      for (int x = 47; x < 152; ++x) bar_pixels += p.at(x, LABELS[i].y + 9) == bar;
      if (i == item)
        EXPECT_GT(bar_pixels, 90) << LABELS[i].text;
      else
        EXPECT_EQ(bar_pixels, 0) << LABELS[i].text;
    }
  }
}

TEST_F(MainMenu, HoldingDownStepsAboutEvery150MsAndWraps) {
  main_menu_item = 12;
  // Steps at 0, 150, ... 900 ms of a one-second hold: seven, from "Exit"
  // round to "Help". In emulated time exactly so, on any host; a repeat of
  // 300 ms would give four, one at every poll far more.
  run_with_script("press DOWN\nwait 1000\nrelease DOWN\ntap Y\n", run_main_menu);
  // The first step wraps from 12 to 0 and six more reach 6, since 19 % 13 = 6.
  EXPECT_EQ(main_menu_item, (12 + 7) % 13);
}

TEST_F(MainMenu, LeftAndRightOnASlotItemMoveOnlyTheSlot) {
  main_menu_item = 2;
  main_menu_slot = 0;
  // The slot goes from 0 to 4 on LEFT, then over 0 and 1 to 2 on the three RIGHTs, and back to 1
  // on the last LEFT.
  run_with_script("tap LEFT\nwait 100\n" + screenshot("wrapped.png") + "tap RIGHT\ntap RIGHT\ntap RIGHT\ntap LEFT\n" +
                      "wait 100\n" + screenshot("moved.png") + "tap Y\n",
                  run_main_menu);
  EXPECT_EQ(main_menu_item, 2);
  EXPECT_EQ(main_menu_slot, 1);
  Picture wrapped = load_picture(shot("wrapped.png")), moved = load_picture(shot("moved.png"));
  Colour pink = map_rgb(255, 0, 128);
  EXPECT_TRUE(text_in_colour(wrapped, 160, 70, "5 - empty", pink)) << "LEFT from slot 0 gives slot 4";
  EXPECT_FALSE(text_in_colour(wrapped, 160, 30, "1 - empty", pink));
  EXPECT_TRUE(text_in_colour(moved, 160, 40, "2 - empty", pink));
  // Only the length of the text matters here: the check looks for any pink pixel in its cells, so
  // one string serves all the rows.
  for (int slot : {0, 2, 3, 4}) EXPECT_FALSE(text_in_colour(moved, 160, 30 + 10 * slot, "1 - empty", pink)) << slot;
  EXPECT_TRUE(text_in_colour(moved, 50, 45, "Save Slot", menu_selected_colour()));
  // File names count slots from 0 while the screen counts from 1, so sav_1 belongs to the line "2
  // - empty".
  EXPECT_FALSE(std::filesystem::exists(home_.path() / "save/sav_1.stz")) << "moving the slot saves nothing";
}

TEST_F(MainMenu, AnEmptySlotIsNeitherLoadedNorDeleted) {
  for (int item : {1, 3}) {
    SCOPED_TRACE(LABELS[item].text);
    main_menu_item = item;
    main_menu_slot = 2;
    // A marker that a load would overwrite.
    ram_buffer[0x300] = 0x5A;
    // The message stays for a second: the screenshot at about 400 ms catches it, and the further
    // 900 ms let it end before Y is tapped for the menu.
    run_with_script("tap A\nwait 400\n" + screenshot("empty.png") + "wait 900\ntap Y\n", run_main_menu);
    EXPECT_TRUE(text_in_colour(load_picture(shot("empty.png")), 160, 100, "Slot is empty !", menu_success_colour()));
    EXPECT_EQ(ram_buffer[0x300], 0x5A);
    EXPECT_TRUE(untouched());
    EXPECT_EQ(main_menu_item, item);
  }
}

// A folder under the slot's file name: each slot item says the slot is
// unusable and leaves it (and the calculator) as they are, asking nothing.
TEST_F(MainMenu, AnUnusableSlotSaysSoForEachSlotItem) {
  const std::filesystem::path folder = home_.path() / "save/sav_2.stz";
  // The inner folder shows afterwards that the contents were left alone, not just that something
  // of that name exists.
  std::filesystem::create_directories(folder / "kept");
  // SetUp scanned before the folder was there.
  scan_slots();
  for (int item : {1, 2, 3}) {
    SCOPED_TRACE(LABELS[item].text);
    main_menu_item = item;
    main_menu_slot = 2;
    // There is no B in the script. If the menu asked first, the screenshot would show the prompt
    // instead of the message.
    run_with_script("tap A\nwait 400\n" + screenshot("unusable.png") + "wait 900\ntap Y\n", run_main_menu);
    EXPECT_TRUE(text_in_colour(load_picture(shot("unusable.png")), 160, 100, "Slot is unusable !", menu_failure_colour()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "kept"));
    EXPECT_TRUE(untouched());
  }
}

TEST_F(MainMenu, ASavedSlotShowsItsTimeAndPictureAndALoadClosesTheMenu) {
  machine_started = true;
  main_menu_item = 2;
  main_menu_slot = 3;
  // The saved value. It is changed to 0x22 before the load, so reading 0x11 again proves that the
  // memory came from the slot.
  ram_buffer[0x300] = 0x11;
  // The calculator's screen: its left half lit.
  for (int y = 0; y < LCD_HEIGHT; ++y)
    for (int x = 0; x < LCD_WIDTH; ++x) LcdPixels[y * LCD_WIDTH + x] = x < LCD_WIDTH / 2 ? 3 : 0;
  // One picture is taken during the message and one after it, when the slot's line and its picture
  // can be seen.
  run_with_script("tap A\nwait 400\n" + screenshot("saved.png") + "wait 900\n" + screenshot("after.png") +
                      "tap Y\n",
                  run_main_menu);
  EXPECT_TRUE(text_in_colour(load_picture(shot("saved.png")), 160, 100, "File saved !", menu_success_colour()));
  EXPECT_EQ(SlotInfo[3].present, 1);
  time_t when = SlotInfo[3].time;
  tm local{};
  // The menu shows local time, so the expected line is built in the host's time zone as well.
  ASSERT_TRUE(localtime_r(&when, &local));
  char line[40];
  std::snprintf(line, sizeof line, "4 - used %04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min);
  Picture after = load_picture(shot("after.png"));
  EXPECT_TRUE(shows_text(after, show_menu_background, 160, 60, line, map_rgb(255, 0, 128))) << line;
  // The picture beside the slot file, shown while a slot item is chosen.
  EXPECT_TRUE(std::filesystem::exists(home_.path() / "save/sav_3.png"));
  // The slot picture starts at (239, 152) and is 120 wide. Column 30 lies in the lit left half and
  // is black; column 90 lies in the unlit right half.
  EXPECT_EQ(after.at(239 + 30, 152 + 30), 0x000000u);
  EXPECT_EQ(after.at(239 + 90, 152 + 30), menu_test::stored_rgb(map_rgb(181, 211, 242)));
  // The picture takes the title card alone: no letter of the big title
  // sticks out beside it.
  EXPECT_EQ(title_pixels_beside_picture(after), 0);

  ram_buffer[0x300] = 0x22;
  main_menu_item = 1;
  // No Y: the successful load closes the menu by itself.
  run_with_script("tap A\n", run_main_menu);
  EXPECT_EQ(ram_buffer[0x300], 0x11);

  // A slot saved by an older version has no picture: its time alone.
  std::filesystem::remove(home_.path() / "save/sav_3.png");
  // Highlighting a slot item is enough to show the slot's picture, so nothing is chosen in this
  // run.
  main_menu_item = 1;
  run_with_script("wait 100\n" + screenshot("old.png") + "tap Y\n", run_main_menu);
  Picture old = load_picture(shot("old.png"));
  EXPECT_TRUE(shows_text(old, show_menu_background, 160, 60, line, map_rgb(255, 0, 128)));
  EXPECT_NE(old.at(239 + 30, 152 + 30), 0x000000u);
  EXPECT_GT(title_pixels_beside_picture(old), 0) << "the title shows whole";
}

TEST_F(MainMenu, OverwritingOrDeletingAUsedSlotAsksForB) {
  machine_started = true;
  main_menu_slot = 1;
  ram_buffer[0x300] = 0x11;
  // Saves directly, without the menu, so that both prompts meet a used slot.
  ASSERT_EQ(save_slot(1), 0);
  const auto slot_file = home_.path() / "save/sav_1.stz";
  // An overwrite would change this time, and asking for the time of a deleted file throws, so one
  // check covers both items.
  const auto before = std::filesystem::last_write_time(slot_file);
  const struct {
    int item;
    const char* prompt;
  } cases[] = {{2, "press B to overwrite"}, {3, "press B to delete"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prompt);
    main_menu_item = c.item;
    ram_buffer[0x300] = 0x22;
    // A is among the answers because it also opened the prompt: pressing it twice must not
    // confirm.
    for (const char* answer : {"X", "A", "START"}) {
      run_with_script("tap A\nwait 100\n" + screenshot("prompt.png") + "tap " + answer + "\nwait 100\ntap Y\n",
                      run_main_menu);
      EXPECT_TRUE(shows_text(load_picture(shot("prompt.png")), show_menu_background, 160, 100, c.prompt,
                             map_rgb(255, 0, 0)));
      EXPECT_EQ(std::filesystem::last_write_time(slot_file), before) << answer;
      EXPECT_EQ(SlotInfo[1].present, 1);
    }
  }
  main_menu_item = 3;
  // The wait is longer than a one-second message, so that Y is not tapped while one is still
  // showing.
  run_with_script("tap A\nwait 100\ntap B\nwait 1200\ntap Y\n", run_main_menu);
  EXPECT_FALSE(std::filesystem::exists(slot_file));
  EXPECT_EQ(SlotInfo[1].present, 0);
}

TEST_F(MainMenu, ResetAsksForBFromTheItemAndFromR) {
  // R opens the prompt from any of these items, even together with A or DOWN, and must win over
  // what those buttons do alone. On the Reset item A and B both open it. The last case shows that
  // R, which can open the prompt, does not confirm it.
  const struct {
    int item;
    const char* buttons;
    const char* answer;
    bool resets;
  } cases[] = {{5, "RTRIGGER", "B", true},  {1, "A+RTRIGGER", "B", true}, {12, "DOWN+RTRIGGER", "B", true},
               {9, "A", "B", true},         {5, "RTRIGGER", "X", false},  {9, "A", "START", false},
               {9, "B", "RTRIGGER", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.buttons) + " then " + c.answer);
    main_menu_item = c.item;
    // A case that resets has changed the register, so the next one needs the starting value again.
    cpu.a[7] = 0xABCD0;
    // The menu closes after a reset; a cancelled one leaves it open for Y.
    run_with_script(std::string("tap ") + c.buttons + "\nwait 100\n" + screenshot("prompt.png") + "tap " + c.answer +
                        "\nwait 1200\ntap Y\n",
                    run_main_menu);
    EXPECT_TRUE(shows_text(load_picture(shot("prompt.png")), show_menu_background, 180, 110, "press B to reset ",
                           map_rgb(255, 0, 0)));
    if (c.resets) {
      EXPECT_EQ(cpu.a[7], 0x4000u) << "reset through the vectors in RAM";
      EXPECT_EQ(current_pc(), 0x1000u);
    } else {
      EXPECT_TRUE(untouched());
    }
  }
}

TEST_F(MainMenu, TheHardResetPromptCancelsOnAnythingButB) {
  main_menu_item = 10;
  for (const char* answer : {"X", "A", "START", "LEFT"}) {
    SCOPED_TRACE(answer);
    run_with_script("tap A\nwait 100\n" + screenshot("prompt.png") + "tap " + answer + "\nwait 100\ntap Y\n",
                    run_main_menu);
    EXPECT_TRUE(shows_text(load_picture(shot("prompt.png")), show_menu_background, 180, 110,
                           "press B to hard reset ", map_rgb(255, 0, 0)));
    EXPECT_TRUE(untouched());
  }
  // No Y follows, so the hard reset has to close the menu by itself.
  run_with_script("tap A\nwait 100\ntap B\n", run_main_menu);
  EXPECT_EQ(cpu.a[7], 0x8000u) << "reset through the ROM's vectors";
  EXPECT_EQ(current_pc(), 0x2000u);
}

TEST_F(MainMenu, DirectionsActLikeAOutsideTheSlotItemsAndCombinationsDoNothing) {
  main_menu_item = 0;
  // RIGHT has to choose the item and close the menu, as nothing else in the script would.
  run_with_script("tap RIGHT\n", run_main_menu);
  EXPECT_EQ(screenshot_countdown, 10) << "the screenshot is due once the menu has gone";
  screenshot_countdown = 0;

  main_menu_item = 11;
  run_with_script("tap LEFT\n", run_main_menu);  // "Back" closes

  // The other button goes down first: X and START alone do nothing here.
  main_menu_item = 9;
  // The menu acts on the whole set of held buttons whenever it changes. A is therefore released
  // before X, and B together with START: letting go of X first would leave A alone, which counts
  // as a press of A.
  run_with_script("press X\nwait 50\npress A\nwait 100\nrelease A\nwait 50\nrelease X\n"
                  "press START\nwait 50\npress B\nwait 100\nrelease B+START\nwait 100\ntap Y\n",
                  run_main_menu);
  EXPECT_TRUE(untouched()) << "A with another button is no press of A";
}

TEST_F(MainMenu, AFailedSaveOnExitKeepsTheMenuOpen) {
  const struct {
    const char* what;
    const char* blocked;  // made a directory, so that no write can replace it, even as root
  } cases[] = {{"settings file", "ti92.cfg"}, {"memory file", "ti92.mem"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh home for each case, so that only the one blocked name stands in the way. The
    // screenshots still go to home_.
    TempDir home;
    std::snprintf(HomeDir, PATH_CAPACITY, "%s", home.str().c_str());
    std::filesystem::create_directory(home.path() / c.blocked);
    std::snprintf(machine_config.memory_file_path, PATH_CAPACITY, "%s", home.file("ti92.mem").c_str());
    machine_started = true;
    main_menu_item = 12;
    // The first A opens the dialog and the second chooses to save and exit. After the failure
    // message Y must find the menu still open.
    std::string script = "tap A\nwait 100\n" + screenshot("prompt.png") + "tap A\nwait 400\n" +
                         screenshot("failed.png") + "wait 900\ntap Y\n";
    // In a child process: ending the program there is the fault, and the
    // menu returning is the way out the test expects.
    EXPECT_EXIT(
        {
          run_with_script(script, run_main_menu);
          std::_Exit(7);
        },
        ::testing::ExitedWithCode(7), "");
    // The child wrote these files to disk, so they can be read here although its memory is gone.
    Picture prompt = load_picture(shot("prompt.png")), failed = load_picture(shot("failed.png"));
    Colour red = map_rgb(255, 0, 0);
    EXPECT_TRUE(shows_text(prompt, show_menu_background, 220, 110, "press B to exit ", red));
    EXPECT_TRUE(shows_text(prompt, show_menu_background, 190, 120, "press A to save and exit", red));
    EXPECT_TRUE(shows_text(failed, show_menu_background, 220, 110, "Can't save file !", red));
    EXPECT_TRUE(std::filesystem::is_directory(home.path() / c.blocked));
  }
}

TEST_F(MainMenu, SaveAndExitWritesBothFilesAndEndsTheProgram) {
  std::snprintf(machine_config.memory_file_path, PATH_CAPACITY, "%s", home_.file("ti92.mem").c_str());
  machine_started = true;
  main_menu_item = 12;
  // A value to look for in the settings file below.
  settings.hhc_cpu_clock = 400;
  EXPECT_EXIT(
      {
        run_with_script("tap A\nwait 100\ntap A\nwait 100\ntap Y\n", run_main_menu);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::exists(home_.file("ti92.mem")));
  std::FILE* cfg = std::fopen(home_.file("ti92.cfg").c_str(), "r");
  ASSERT_NE(cfg, nullptr);
  // One byte fewer than the buffer is read into zeroed memory, so the text stays terminated for
  // strstr.
  char text[256] = {};
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, cfg), 0u);
  std::fclose(cfg);
  EXPECT_NE(std::strstr(text, "hhc_cpu_clock=400\n"), nullptr) << text;

  // Without removing the first run's files, the checks after B would find them. The menu item is
  // still 12, as the child's changes do not reach this process.
  std::filesystem::remove(home_.file("ti92.mem"));
  std::filesystem::remove(home_.file("ti92.cfg"));
  EXPECT_EXIT(
      {
        run_with_script("tap A\nwait 100\ntap B\nwait 100\ntap Y\n", run_main_menu);
        std::_Exit(7);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(std::filesystem::exists(home_.file("ti92.mem"))) << "B leaves without saving";
  EXPECT_FALSE(std::filesystem::exists(home_.file("ti92.cfg")));
}

TEST_F(MainMenu, TheExitDialogReturnsToTheMenuOnOtherButtons) {
  main_menu_item = 12;
  // UP moves the highlight only if X has closed the dialog and the menu reads buttons again.
  run_with_script("tap A\nwait 100\ntap X\nwait 100\ntap UP\ntap Y\n", run_main_menu);
  EXPECT_EQ(main_menu_item, 11) << "back in the menu loop";
}

}  // namespace
