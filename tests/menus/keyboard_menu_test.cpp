// The keyboard-mapping menu: value cycling, the shown layer and the
// propagation of layer switches, the working tables against ButtonMap, and
// what Save, Reset and Load leave behind.
#include "menus/keyboard_menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/screen.h"
#include "input/onscreen_keyboard.h"
#include "machine/startup.h"
#include "menu_fixture.h"
#include "menus/file_browser.h"
#include "menus/menu_common.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string value_of(int item) {
  char text[64];
  keyboard_item_value(item, text, sizeof text);
  return text;
}

class KeyboardMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    ASSERT_EQ(chdir(home_.str().c_str()), 0);
    keyboard_menu = KeyboardMenuState{};
    browser_memory = BrowserMemory{};
    reset_mapping_to_defaults();
    keyboard_menu.working = ButtonMap;
    menu_test::release_everything();
  }
  void TearDown() override {
    menu_test::release_everything();
    reset_mapping_to_defaults();
  }

  // Each mask in turn as a press and a release; false once the menu closed.
  bool press(std::initializer_list<ButtonMask> masks) {
    for (ButtonMask mask : masks)
      for (ButtonMask m : {mask, ButtonMask{0}}) {
        time_ += 20000;
        if (!keyboard_menu_sample(ButtonSample{m, time_})) return false;
      }
    return true;
  }

  void select(int item) { keyboard_menu.selected = item; }

  TempDir home_;
  uint32_t time_ = 0;
};

TEST_F(KeyboardMenuTest, ValuesCycleThroughTheKeysAndTheThreeSpecialValues) {
  struct Case {
    KeyCode value;
    int direction;
    KeyCode want;
  } cases[] = {
      {0, 1, 1}, {155, 1, 156}, {156, 1, -3}, {-3, 1, -2}, {-1, 1, 0},
      {0, -1, -1}, {-3, -1, 156}, {-2, -1, -3}, {400, 1, -3}, {-9, -1, 156},
      // The extremes a mapping file may hold (values are stored unchecked).
      {INT32_MAX, 1, -3}, {INT32_MIN, -1, 156}, {INT32_MAX, -1, -3}, {INT32_MIN, 1, 156},
  };
  for (const Case& c : cases)
    EXPECT_EQ(step_key_value(c.value, c.direction), c.want) << c.value << " by " << c.direction;

  struct Text {
    KeyCode value;
    const char* want;
  } texts[] = {{0, "A           "},         {156, "HAND        "},      {-1, "UNASSIGNED  "},
               {-2, "L MAPPING   "},         {-3, "R MAPPING   "},      {91, "SQUARE_ROOT "},
               {200, "KEY 200     "},        {-7, "KEY -7      "}};
  for (const Text& t : texts) {
    char text[32];
    key_value_text(t.value, text, sizeof text);
    EXPECT_STREQ(text, t.want);
  }
}

TEST_F(KeyboardMenuTest, PadStepsTheShownLayerOnlyAndAOrBChangeNothing) {
  select(2);  // "Up       :"
  keyboard_menu.working[LAYER_NORMAL][POSITION_UP] = 0;
  press({BUTTON_RIGHT});
  EXPECT_EQ(value_of(2), "B           ");
  press({BUTTON_A, BUTTON_B});
  EXPECT_EQ(keyboard_menu.working[LAYER_NORMAL][POSITION_UP], 1);
  press({BUTTON_LEFT, BUTTON_LEFT});
  EXPECT_EQ(value_of(2), "UNASSIGNED  ");
  EXPECT_EQ(keyboard_menu.working[LAYER_L], ButtonMap[LAYER_L]);
  EXPECT_EQ(keyboard_menu.working[LAYER_R], ButtonMap[LAYER_R]);
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_UP], 146) << "edits wait for Save or Back";

  // Each line edits its own position: "Right    :" is position 1.
  select(5);
  keyboard_menu.working[LAYER_NORMAL][POSITION_RIGHT] = -3;
  press({BUTTON_LEFT});
  EXPECT_EQ(value_of(5), "HAND        ");
  EXPECT_EQ(keyboard_menu.working[LAYER_NORMAL][POSITION_RIGHT], 156);
}

TEST_F(KeyboardMenuTest, LAndRTurnTheShownLayerAndCarryLayerSwitchesAlong) {
  EXPECT_EQ(value_of(1), "standard            ");
  struct Case {
    ButtonMask button;
    const char* want;
  } cases[] = {{BUTTON_RTRIGGER, "left"}, {BUTTON_RTRIGGER, "right"}, {BUTTON_RTRIGGER, "standard"},
               {BUTTON_LTRIGGER, "right"}, {BUTTON_LTRIGGER, "left"},  {BUTTON_LTRIGGER, "standard"}};
  for (const Case& c : cases) {
    press({c.button});
    EXPECT_EQ(value_of(1).substr(0, std::strlen(c.want) + 1), std::string(c.want) + " ");
  }
  // A on "Mapping  :" goes the way of L, RIGHT the way of R.
  select(1);
  for (const char* want : {"right", "left", "standard"}) {
    press({BUTTON_A});
    EXPECT_EQ(value_of(1).substr(0, std::strlen(want)), want);
  }
  press({BUTTON_RIGHT});
  EXPECT_EQ(keyboard_menu.shown_layer, SHOWN_LEFT);
  press({BUTTON_LEFT});

  // Up set to L MAPPING in the standard layer shows so in the left layer.
  select(2);
  keyboard_menu.working[LAYER_NORMAL][POSITION_UP] = -1;
  press({BUTTON_LEFT});
  press({BUTTON_RTRIGGER});
  EXPECT_EQ(keyboard_menu.shown_layer, SHOWN_LEFT);
  EXPECT_EQ(value_of(2), "L MAPPING   ");
  EXPECT_EQ(keyboard_menu.working[LAYER_R][POSITION_UP], KEYCODE_L_MAPPING);
  // Other keys of the left layer keep their own values.
  EXPECT_EQ(value_of(3), "F3          ");
}

TEST_F(KeyboardMenuTest, YDropsTheEditsAndBackAppliesThem) {
  select(9);  // "A        :", SPACE by default
  press({BUTTON_RIGHT});
  EXPECT_FALSE(press({BUTTON_Y}));
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 83);

  // The whole menu: the opening press is waited out, the working tables
  // start from ButtonMap again, and SELECT leaves through "Back to Menu".
  for (ButtonMask b : {BUTTON_A, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_Y}) menu_test::tap(b);
  run_keyboard_menu();
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 83);
  for (ButtonMask b : {BUTTON_A, BUTTON_RIGHT, BUTTON_UP, BUTTON_LEFT, BUTTON_SELECT}) menu_test::tap(b);
  run_keyboard_menu();
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 84);
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_X], 141);
  EXPECT_EQ(keyboard_menu.selected, 8) << "the selection survives";
}

// "Back to Menu" chosen with any of its keys leaves applying the edits, as
// SELECT does.
TEST_F(KeyboardMenuTest, BackToMenuAppliesTheEdits) {
  for (ButtonMask choose : {BUTTON_A, BUTTON_B, BUTTON_LEFT, BUTTON_RIGHT}) {
    SCOPED_TRACE(choose);
    reset_mapping_to_defaults();
    keyboard_menu.working = ButtonMap;
    select(9);  // "A        :", SPACE by default
    ASSERT_TRUE(press({BUTTON_RIGHT}));
    select(KEYBOARD_ITEM_BACK);
    EXPECT_FALSE(press({choose})) << "the menu closes";
    EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 84);
  }
}

TEST_F(KeyboardMenuTest, FirstOpeningHighlightsLoadKeyboardAndShowsTheStandardLayer) {
  KeyboardMenuState fresh;
  EXPECT_EQ(fresh.selected, KEYBOARD_ITEM_LOAD);
  EXPECT_EQ(fresh.shown_layer, SHOWN_STANDARD);
  draw_keyboard_menu();
  Colour selected = map_rgb(0, 255, 255), mapping = map_rgb(0, 255, 0), normal = map_rgb(128, 128, 255);
  EXPECT_TRUE(menu_test::text_in_colour(50, 195, "Load Keyboard", selected));
  EXPECT_FALSE(menu_test::text_in_colour(50, 195, "Load Keyboard", normal));
  EXPECT_TRUE(menu_test::text_in_colour(50, 25, "Mapping  :", mapping));
  EXPECT_TRUE(menu_test::text_in_colour(120, 25, "standard", mapping));
  EXPECT_TRUE(menu_test::text_in_colour(50, 205, "Save Keyboard", normal));
  EXPECT_TRUE(menu_test::text_in_colour(120, 35, "UP", normal));
}

TEST_F(KeyboardMenuTest, PickModeSetsTheSelectedButtonFromTheOnScreenKeyboard) {
  keyboard_navigation = KeyboardNavigation{};
  keyboard_menu.shown_layer = SHOWN_LEFT;
  // START away from the button lines goes to "Up       :".
  press({BUTTON_START});
  ASSERT_TRUE(keyboard_menu.pick_mode);
  EXPECT_EQ(keyboard_menu.selected, 2);
  // A with the pad neutral is "5"; DOWN+RIGHT with X is "*". The pad
  // picks cells, it does not move through the menu.
  press({BUTTON_A});
  EXPECT_EQ(keyboard_menu.working[LAYER_L][POSITION_UP], 57);
  press({BUTTON_DOWN | BUTTON_RIGHT | BUTTON_X});
  EXPECT_EQ(keyboard_menu.working[LAYER_L][POSITION_UP], 65);
  EXPECT_EQ(keyboard_menu.selected, 2);
  EXPECT_EQ(keyboard_menu.working[LAYER_NORMAL], ButtonMap[LAYER_NORMAL]);
  // START or SELECT on the keyboard closes it; START opens it again.
  for (ButtonMask close : {BUTTON_START, BUTTON_SELECT}) {
    press({close});
    EXPECT_FALSE(keyboard_menu.pick_mode);
    press({BUTTON_START});
    EXPECT_TRUE(keyboard_menu.pick_mode);
  }
  EXPECT_EQ(ButtonMap[LAYER_L][POSITION_UP], 148) << "picked keys wait for Save or Back";
}

TEST_F(KeyboardMenuTest, SaveWritesTheFileAndResetWritesNone) {
  select(KEYBOARD_ITEM_RESET);
  press({BUTTON_A});
  EXPECT_FALSE(fs::exists(home_.path() / "default.kbd"));

  keyboard_menu.working[LAYER_NORMAL][POSITION_B] = -2;
  select(KEYBOARD_ITEM_SAVE);
  press({BUTTON_B});
  std::string file = read_text(home_.path() / "default.kbd");
  EXPECT_NE(file.find("\nB=-2\n"), std::string::npos) << file;
  EXPECT_NE(file.find("L_B=-2\n"), std::string::npos) << "saved after the propagation";
  EXPECT_EQ(ButtonMap[LAYER_R][POSITION_B], -2);

  // Reset puts the defaults into the working tables; Y then leaves the
  // mapping as it was, SELECT applies them.
  select(KEYBOARD_ITEM_RESET);
  press({BUTTON_RIGHT});
  EXPECT_EQ(keyboard_menu.working, DefaultButtonMap);
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_B], -2);
  EXPECT_FALSE(press({BUTTON_Y}));
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_B], -2) << "Y applies nothing";
  select(KEYBOARD_ITEM_RESET);
  press({BUTTON_RIGHT});
  EXPECT_FALSE(press({BUTTON_SELECT}));
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_B], 140);
}

// Pixels of the hint colour in the cells of length characters at (x, y).
int hint_pixels(const menu_test::Picture& p, int x, int y, int length) {
  if (p.rgb.empty()) return -1;
  int n = 0;
  for (int j = y; j < y + 10; ++j)
    for (int i = x; i < x + 6 * length; ++i) n += p.at(i, j) == menu_test::stored_rgb(menu_hint_colour());
  return n;
}

// The messages and the key hints share the right column: no message cuts
// a hint line, and the hints are whole again after it.
TEST_F(KeyboardMenuTest, AMessageLeavesNoHintLineCut) {
  const struct {
    int item;
    const char* text;
    Colour colour;
  } cases[] = {
      {KEYBOARD_ITEM_SAVE, "File saved !", menu_success_colour()},
      {KEYBOARD_ITEM_RESET, "Reset Keyboard !", menu_failure_colour()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    select(c.item);
    std::string during = home_.file("during.png"), after = home_.file("after.png");
    menu_test::run_with_script("tap A\nwait 400\nscreenshot " + during + "\nwait 1000\nscreenshot " + after + "\ntap Y\n",
                               run_keyboard_menu);
    menu_test::Picture shown = menu_test::load_picture(during);
    EXPECT_TRUE(menu_test::shows_text(shown, show_help_background, 220, 80, c.text, c.colour));
    for (const char* hint : {"SELECT: done", "Y: cancel"}) {
      int y = hint[0] == 'Y' ? 75 : 65, length = static_cast<int>(std::strlen(hint));
      EXPECT_TRUE(menu_test::shows_text(shown, show_help_background, 256, y, hint, menu_hint_colour()) ||
                  hint_pixels(shown, 256, y, length) == 0)
          << hint << " cut by the message";
      EXPECT_TRUE(menu_test::shows_text(menu_test::load_picture(after), show_help_background, 256, y, hint,
                                        menu_hint_colour()))
          << hint;
    }
  }
}

TEST_F(KeyboardMenuTest, LoadGoesThroughTheBrowserAndDropsUnsavedEdits) {
  fs::create_directories(home_.path() / "kbd");
  std::ofstream(home_.path() / "kbd/swap.kbd") << "A=52\nL_UP=53\n";
  keyboard_menu.working[LAYER_NORMAL][POSITION_X] = 7;
  keyboard_menu.shown_layer = SHOWN_RIGHT;
  select(KEYBOARD_ITEM_LOAD);
  // The press that opens the browser, then ".." down to swap.kbd.
  menu_test::tap(BUTTON_A);
  menu_test::tap(BUTTON_DOWN);
  menu_test::tap(BUTTON_B);
  press({BUTTON_A});
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 52);
  EXPECT_EQ(ButtonMap[LAYER_L][POSITION_UP], 53);
  EXPECT_EQ(keyboard_menu.working, ButtonMap);
  EXPECT_EQ(keyboard_menu.shown_layer, SHOWN_STANDARD);
}

// Skins in the test's data directory: two whole ones and, between them in
// the list, a folder holding one picture only.
class KeyboardMenuSkinTest : public KeyboardMenuTest {
 protected:
  void SetUp() override {
    KeyboardMenuTest::SetUp();
    saved_count_ = KeyboardSkinCount;
    saved_current_ = CurrentKeyboardSkin;
    std::memcpy(saved_, KeyboardSkins, sizeof saved_);
    const fs::path from = fs::path(host_test::data_copy()) / "graphics/default";
    fs::create_directories(home_.path() / "graphics/broken");
    for (const char* skin : {"good", "other"})
      fs::copy(from, home_.path() / "graphics" / skin, fs::copy_options::recursive);
    fs::copy(from / "keys1.png", home_.path() / "graphics/broken/keys1.png");
    select(KEYBOARD_ITEM_SKIN);
  }
  void TearDown() override {
    // The data copy's own skins again, for the tests after this one.
    host_test::enter_data_copy();
    std::memcpy(KeyboardSkins, saved_, sizeof saved_);
    KeyboardSkinCount = saved_count_;
    CurrentKeyboardSkin = saved_current_;
    reload_keyboard_skin();
    KeyboardMenuTest::TearDown();
  }
  void use_skins(std::initializer_list<const char*> names) {
    KeyboardSkinCount = 0;
    for (const char* name : names) KeyboardSkins[KeyboardSkinCount++] = const_cast<char*>(name);
    CurrentKeyboardSkin = 0;
    reload_keyboard_skin();
  }
  // Whether the keyboard still draws a board over the screen.
  static bool board_drawn() {
    const Colour mark = map_rgb(255, 0, 255);
    fill_screen(mark);
    set_keyboard_offset(0, 0);
    draw_keyboard(false);
    return host_test::pixel(250 + 75, 90 + 75) != mark;
  }

  char* saved_[KEYBOARD_MAX_SKINS];
  int saved_count_ = 0, saved_current_ = 0;
};

TEST_F(KeyboardMenuSkinTest, AFolderThatIsNoWholeSkinIsPassedOverAndTheRunGoesOn) {
  use_skins({"good/", "broken/", "other/"});
  press({BUTTON_RIGHT});
  EXPECT_EQ(value_of(KEYBOARD_ITEM_SKIN), "other");
  EXPECT_TRUE(board_drawn());
  press({BUTTON_LEFT});
  EXPECT_EQ(value_of(KEYBOARD_ITEM_SKIN), "good");
  EXPECT_TRUE(board_drawn());

  // No other skin loads: the one in use stays, pictures and all.
  use_skins({"good/", "broken/"});
  press({BUTTON_RIGHT});
  EXPECT_EQ(value_of(KEYBOARD_ITEM_SKIN), "good");
  EXPECT_TRUE(board_drawn());
}

}  // namespace
