// The on-screen keyboard: navigation, drawing from a skin, and its short key
// presses in the emulation.
#include "input/onscreen_keyboard.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "input/button_poll.h"
#include "input/dispatch.h"
#include "input/key_mapping.h"
#include "machine/keyboard_matrix.h"
#include "runner/pacing.h"
#include "runner/script.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr TiKey TIKEY_ENTER = 76;
constexpr TiKey TIKEY_LEFT_PAREN = 32;

ButtonSample at(ButtonMask mask) {
  static uint32_t time = 0;
  time += 16000;
  return ButtonSample{mask, time};
}

class KeyboardNavigationTest : public ::testing::Test {
 protected:
  void SetUp() override { keyboard_navigation = KeyboardNavigation{}; }
  // Each step is held for one sample; the results of all of them.
  static std::vector<int> run(const std::vector<ButtonMask>& masks) {
    std::vector<int> results;
    for (ButtonMask m : masks) results.push_back(navigate_keyboard(at(m)));
    return results;
  }
};

TEST_F(KeyboardNavigationTest, PadPicksTheCellAndAFaceButtonTheKey) {
  const ButtonMask UL = BUTTON_UP | BUTTON_LEFT;
  EXPECT_EQ(run({UL, UL | BUTTON_X}), (std::vector<int>{0, 123}));
  EXPECT_EQ(key_code_for_char(123), 84) << "the key named \"[\"";

  struct Case {
    ButtonMask mask;
    int code;
  } cases[] = {
      {BUTTON_A, 53},                                // centre: 5
      {BUTTON_LEFT | BUTTON_RIGHT | BUTTON_A, 53},   // both sideways: the middle column
      {BUTTON_UP | BUTTON_DOWN | BUTTON_A, 53},
      {BUTTON_DOWN | BUTTON_RIGHT | BUTTON_B, 93},   // "]"
      {BUTTON_RIGHT | BUTTON_Y, 196},                // F6
      {BUTTON_X | BUTTON_Y | BUTTON_B | BUTTON_A, 183},  // X comes first: ENTER1
      {BUTTON_B | BUTTON_A, 182},                    // then B before A: BACKSPACE
      {BUTTON_X | BUTTON_LTRIGGER | BUTTON_SELECT, 183},  // a key before the triggers and SELECT
      {BUTTON_SELECT | BUTTON_START, KEYBOARD_SELECT},
      {BUTTON_START, KEYBOARD_START},
      {BUTTON_JOY_FIRE, KEYBOARD_NOTHING},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(navigate_keyboard(at(c.mask)), c.code) << std::hex << c.mask;
    EXPECT_EQ(keyboard_navigation.page, 0);
  }
}

TEST_F(KeyboardNavigationTest, AButtonActsOnlyAfterASampleWithoutOne) {
  // A held while the pad moves gives nothing new until everything but the
  // pad was let go for one sample.
  EXPECT_EQ(run({BUTTON_A, BUTTON_A | BUTTON_UP, BUTTON_A | BUTTON_UP | BUTTON_LEFT, BUTTON_UP | BUTTON_LEFT,
                 BUTTON_UP | BUTTON_LEFT | BUTTON_A}),
            (std::vector<int>{53, 0, 0, 0, 55}));
  // Another non-pad button held past the release of the first one still blocks.
  EXPECT_EQ(run({0, BUTTON_X, BUTTON_X | BUTTON_JOY_FIRE, BUTTON_JOY_FIRE, BUTTON_JOY_FIRE | BUTTON_X, 0, BUTTON_X}),
            (std::vector<int>{0, 183, 0, 0, 0, 0, 183}));
  // The highlight follows the pad even while nothing may act.
  run({BUTTON_A, BUTTON_A | BUTTON_DOWN | BUTTON_RIGHT});
  EXPECT_EQ(keyboard_navigation.row, 2);
  EXPECT_EQ(keyboard_navigation.column, 2);
}

TEST_F(KeyboardNavigationTest, TriggersTurnPagesAndFlipBoards) {
  const std::vector<ButtonMask> l_press = {BUTTON_LTRIGGER, 0};
  std::vector<int> boards;
  for (int i = 0; i < 3; ++i) {
    run(l_press);
    boards.push_back(keyboard_board());
  }
  EXPECT_EQ(boards, (std::vector<int>{2, 4, 0})) << "three pages, then the first again";

  run({BUTTON_LTRIGGER, 0, BUTTON_LTRIGGER, 0, BUTTON_RTRIGGER, 0});
  EXPECT_EQ(keyboard_board(), 5);
  EXPECT_EQ(run({BUTTON_A}), std::vector<int>{53}) << "board 5 has the cells of board 0";
  run({0, BUTTON_RTRIGGER, 0});
  EXPECT_EQ(keyboard_board(), 4);
  EXPECT_EQ(run({BUTTON_DOWN | BUTTON_RIGHT | BUTTON_B}), std::vector<int>{184}) << "ENTER2";
  // A trigger held across samples turns one page, not one a sample.
  SetUp();
  run({BUTTON_LTRIGGER, BUTTON_LTRIGGER, BUTTON_LTRIGGER});
  EXPECT_EQ(keyboard_board(), 2);
}

// A skin whose every picture is one flat colour, the enlarged cells each a
// colour of their own, so that a pixel tells which picture and cell is shown.
// Two skins, "aaa" and "DEFAULT": the capitals must still count as default.
class KeyboardSkinTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    static TempDir data;
    for (const char* skin : {"aaa", "DEFAULT"}) {
      fs::create_directories(data.path() / "graphics" / skin);
      for (int f = 1; f <= 5; ++f) {
        const std::string base = (data.path() / "graphics" / skin / ("keys" + std::to_string(f))).string();
        save_flat(base + ".png", KEYBOARD_SIZE, plain_colour(f));
        save_flat(base + "_t.png", KEYBOARD_SIZE, behind_colour(f));
        SDL_Surface* zoom = SDL_CreateRGBSurface(SDL_SWSURFACE, 192, 192, 24, 0xFF0000, 0xFF00, 0xFF, 0);
        for (int cell = 0; cell < 9; ++cell) {
          SDL_Rect r = {static_cast<Sint16>(cell % 3 * 64), static_cast<Sint16>(cell / 3 * 64), 64, 64};
          const Rgb c = cell_colour(f, cell);
          SDL_FillRect(zoom, &r, SDL_MapRGB(zoom->format, c.r, c.g, c.b));
        }
        SDL_SaveBMP(zoom, (base + "_s.png").c_str());  // the loader goes by content, not by name
        SDL_FreeSurface(zoom);
      }
    }
    if (chdir(data.str().c_str()) != 0) FAIL();
    load_keyboard_skin();
    target_ = SDL_CreateRGBSurface(SDL_SWSURFACE, 400, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
    set_keyboard_target(target_);
  }
  void SetUp() override {
    keyboard_navigation = KeyboardNavigation{};
    SDL_FillRect(target_, nullptr, 0);
    set_keyboard_offset(0, 0);
  }

  struct Rgb {
    Uint8 r, g, b;
  };
  // Colours that 5-6-5 pixels hold exactly.
  static Rgb plain_colour(int f) { return {static_cast<Uint8>(f * 40), 0, 0}; }
  static Rgb behind_colour(int f) { return {0, static_cast<Uint8>(f * 40), 0}; }
  static Rgb cell_colour(int f, int cell) { return {static_cast<Uint8>(f * 40), 8, static_cast<Uint8>(cell * 24 + 8)}; }
  static void save_flat(const std::string& path, int size, Rgb c) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, size, size, 24, 0xFF0000, 0xFF00, 0xFF, 0);
    SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, c.r, c.g, c.b));
    SDL_SaveBMP(s, path.c_str());
    SDL_FreeSurface(s);
  }
  static Uint16 pixel(int x, int y) {
    return static_cast<const Uint16*>(target_->pixels)[y * target_->pitch / 2 + x];
  }
  static Uint16 colour(Rgb c) { return static_cast<Uint16>(SDL_MapRGB(target_->format, c.r, c.g, c.b)); }

  static SDL_Surface* target_;
};
SDL_Surface* KeyboardSkinTest::target_ = nullptr;

TEST_F(KeyboardSkinTest, DefaultIsChosenWhateverItsCase) {
  ASSERT_EQ(KeyboardSkinCount, 2);
  EXPECT_STREQ(KeyboardSkins[0], "aaa/");
  EXPECT_STREQ(KeyboardSkins[CurrentKeyboardSkin], "DEFAULT/");
}

TEST_F(KeyboardSkinTest, DrawsTheBoardAndTheEnlargedCellOfTheHighlight) {
  struct Case {
    int page, shift, column, row;
    bool quiet;
    int file;  // keysN
    bool plain;
    bool zoom;
  } cases[] = {
      {0, 0, 1, 1, false, 1, true, true},   // menus: the whole board, its centre enlarged
      {0, 0, 1, 1, true, 1, false, false},  // emulation, pad neutral: the board behind, nothing enlarged
      {0, 0, 2, 0, true, 1, false, true},
      {0, 1, 0, 2, false, 4, false, true},
      {1, 0, 1, 1, false, 3, true, true},
      {1, 1, 0, 0, true, 2, false, true},
      {2, 0, 2, 2, false, 5, false, true},
      {2, 1, 1, 1, false, 1, true, true},   // board 5 shows board 0's pictures
  };
  for (const Case& c : cases) {
    SetUp();
    keyboard_navigation.page = c.page;
    keyboard_navigation.shift = c.shift;
    keyboard_navigation.column = c.column;
    keyboard_navigation.row = c.row;
    draw_keyboard(c.quiet);
    const int x0 = 250, y0 = 90;
    const Uint16 board = colour(c.plain ? plain_colour(c.file) : behind_colour(c.file));
    // A corner that no enlarged cell covers, and the cell under the pad.
    const int far_column = c.column == 0 ? 2 : 0, far_row = c.row == 0 ? 2 : 0;
    const int cx = c.column * 43, cy = c.row * 43;
    SCOPED_TRACE(testing::Message() << "board picture keys" << c.file << " column " << c.column << " row "
                                    << c.row << (c.quiet ? " quiet" : ""));
    EXPECT_EQ(pixel(x0 + far_column * 64 + 10, y0 + far_row * 64 + 10), board);
    const Uint16 cell = c.zoom ? colour(cell_colour(c.file, c.row * 3 + c.column)) : board;
    EXPECT_EQ(pixel(x0 + cx, y0 + cy), cell);
    EXPECT_EQ(pixel(x0 + cx + 63, y0 + cy + 63), cell);
    EXPECT_EQ(pixel(x0 - 1, y0 - 1), 0) << "nothing left of and above the board";
  }
}

TEST_F(KeyboardSkinTest, OffsetMovesTheBoardAndTheTargetClipsIt) {
  set_keyboard_offset(-85, -55);
  draw_keyboard(true);
  EXPECT_EQ(pixel(165, 35), colour(behind_colour(1)));
  EXPECT_EQ(pixel(164, 35), 0);
  EXPECT_EQ(pixel(165 + 149, 35 + 149), colour(behind_colour(1)));
  EXPECT_EQ(pixel(165 + 150, 35 + 150), 0);

  SetUp();
  set_keyboard_offset(100, 100);  // almost all of it off the target
  draw_keyboard(true);
  EXPECT_EQ(pixel(399, 239), colour(behind_colour(1)));
  EXPECT_EQ(pixel(349, 239), 0);
}

// The emulation's turn: button events through SDL's queue, the calculator's
// keys in KeyState.
class KeyboardEmulationTest : public KeyboardSkinTest {
 protected:
  void SetUp() override {
    KeyboardSkinTest::SetUp();
    drain();
    std::memset(KeyState, 0, sizeof KeyState);
    keyboard_active = false;
    keyboard_emulation = KeyboardEmulation{};
    input_dispatch = DispatchState{};
    input_dispatch.first_call = false;
    reset_mapping_to_defaults();
  }
  void TearDown() override {
    for (const ButtonKey& key : ButtonKeys) push(key.bit, false);
    drain();
    keyboard_active = false;
  }
  static void push(ButtonMask button, bool down) {
    for (const ButtonKey& key : ButtonKeys) {
      if (key.bit != button) continue;
      SDL_Event event{};
      event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
      event.key.type = event.type;
      event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
      event.key.keysym.scancode = static_cast<Uint8>(key.linux_code);
      ASSERT_EQ(SDL_PushEvent(&event), 0);
    }
  }
  // A key of the desktop that is none of the buttons.
  static void push_other_key() {
    SDL_Event event{};
    event.type = event.key.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = 250;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }
  static void drain() {
    SDL_Event event;
    ButtonSample sample;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0) poll_buttons(&sample);
  }
};

TEST_F(KeyboardEmulationTest, StartOpensItAndItsOwnPressNeverClosesIt) {
  KeyState[TIKEY_ENTER] = 1;  // held by a button when START came
  // START held through several keyboard intervals: keys that are no button
  // keep the samples coming, and the release comes last so that a keyboard
  // that closed at once would return from its wait instead of hanging.
  push(BUTTON_START, true);
  for (int i = 0; i < 6; ++i) push_other_key();
  push(BUTTON_START, false);
  dispatch_input();
  EXPECT_EQ(KeyState[TIKEY_ENTER], 0) << "opening lets go of every key";
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(keyboard_active) << "interval " << i;
    dispatch_input();
  }
  EXPECT_TRUE(keyboard_active) << "START let go";

  // A fresh START closes it; the step waits until START is let go.
  push(BUTTON_START, true);
  push(BUTTON_START, false);
  dispatch_input();
  EXPECT_FALSE(keyboard_active);
  EXPECT_FALSE(keyboard_emulation.key_held);
}

TEST_F(KeyboardEmulationTest, AChosenKeyIsPressedForOneShortMoment) {
  // On the scripts' emulated clock, which only the rests below move: the
  // press lasts its 10 ms whatever the host does meanwhile.
  std::vector<ScriptCommand> long_wait{{SCRIPT_WAIT_TICKS, 1000000, 1, 0}};
  set_script(long_wait);
  ButtonTimesEmulated = true;
  keyboard_active = true;
  push(BUTTON_X, true);  // the centre cell's X: ENTER1
  onscreen_keyboard_step();
  ASSERT_TRUE(keyboard_emulation.key_held);
  EXPECT_EQ(KeyState[TIKEY_ENTER], 1);

  // Still held 10 ms after the last time stamp.
  const uint32_t stamp = script_clock_us();
  keyboard_emulation.last_time = stamp;
  push(BUTTON_X, false);
  rest_milliseconds(10);
  onscreen_keyboard_step();
  EXPECT_EQ(KeyState[TIKEY_ENTER], 1);
  EXPECT_EQ(keyboard_emulation.last_time, stamp);
  // Let go at the first step after them.
  rest_milliseconds(1);
  onscreen_keyboard_step();
  EXPECT_EQ(KeyState[TIKEY_ENTER], 0);
  EXPECT_FALSE(keyboard_emulation.key_held);
  EXPECT_EQ(keyboard_emulation.last_time, script_clock_us()) << "the release is the new time stamp";
  ButtonTimesEmulated = false;
  set_script({});

  // UP+LEFT with X: "{" types the key named "[", 2ND with its key.
  push(BUTTON_UP, true);
  push(BUTTON_LEFT, true);
  onscreen_keyboard_step();
  onscreen_keyboard_step();
  push(BUTTON_X, true);
  onscreen_keyboard_step();
  EXPECT_EQ(KeyState[TIKEY_LEFT_PAREN], 1);
  EXPECT_EQ(KeyState[TIKEY_2ND], 1);
}

}  // namespace
