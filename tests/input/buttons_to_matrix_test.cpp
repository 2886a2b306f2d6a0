// The whole way from a console button to the calculator's keyboard matrix:
// SDL key event, button poll, dispatch, mapping layer, KeyState, row byte.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/button_poll.h"
#include "input/dispatch.h"
#include "input/key_mapping.h"
#include "input/onscreen_keyboard.h"
#include "machine/keyboard_matrix.h"
#include "machine/startup.h"
#include "tests/support/leave_main_menu.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int LINUX_KEY_A = 29;  // the A button

class ButtonsToMatrixTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  void SetUp() override {
    std::strcpy(saved_home_, HomeDir);
    std::snprintf(HomeDir, sizeof HomeDir, "%s", dir_.c_str());
    keyboard_active = false;
    drain();
  }
  void TearDown() override {
    push(LINUX_KEY_A, false);
    drain();
    std::strcpy(HomeDir, saved_home_);
  }

  // Start-up as the program does it, then the first keyboard interval.
  void start(const char* default_kbd) {
    if (default_kbd) {
      std::string path = dir_ + "/default.kbd";
      FILE* f = std::fopen(path.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fputs(default_kbd, f);
      std::fclose(f);
    }
    reset_mapping_to_defaults();
    load_default_mapping();
    input_dispatch = DispatchState{};
    std::memset(KeyState, 0, sizeof KeyState);
    test_support::queue_leaving_main_menu();
    dispatch_input();
    drain();
  }
  static void push(int linux_key, bool down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.type = event.type;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<Uint8>(linux_key);
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }
  // Hands what is left in the queue to the poll, so that its held set
  // matches the keys that are really down when the next case starts.
  static void drain() {
    SDL_Event event;
    ButtonSample sample;
    while (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0) poll_buttons(&sample);
  }
  TempDir temp_;
  const std::string dir_ = temp_.str();
  char saved_home_[PATH_CAPACITY];
};

TEST_F(ButtonsToMatrixTest, ButtonReachesTheMatrixThroughTheMapping) {
  const struct {
    const char* what;
    const char* default_kbd;  // nullptr: no file, built-in defaults
    TiKey key;
    int row;
    uint8_t bit;
  } cases[] = {
      {"built-in A is SPACE", nullptr, 37, 4, 0x01},
      {"default.kbd maps A to \"a\"", "# mine\nA=26\n", 75, 9, 0x04},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start(c.default_kbd);
    push(LINUX_KEY_A, true);
    dispatch_input();
    EXPECT_EQ(KeyState[c.key], 1);
    EXPECT_EQ(matrix_row_byte(c.row), c.bit);
    push(LINUX_KEY_A, false);
    dispatch_input();
    EXPECT_EQ(matrix_row_byte(c.row), c.bit) << "held for one more interval";
    dispatch_input();
    EXPECT_EQ(KeyState[c.key], 0);
    EXPECT_EQ(matrix_row_byte(c.row), 0);
  }
}

TEST_F(ButtonsToMatrixTest, ButtonHeldThroughTheFirstCallPressesNothing) {
  reset_mapping_to_defaults();
  input_dispatch = DispatchState{};
  std::memset(KeyState, 0, sizeof KeyState);
  // A held when the menu opens: the menu waits for it to be let go.
  push(LINUX_KEY_A, true);
  SDL_Event nothing{};
  nothing.type = SDL_USEREVENT;
  SDL_PushEvent(&nothing);
  push(LINUX_KEY_A, false);
  test_support::queue_leaving_main_menu();
  dispatch_input();  // the main menu's turn
  drain();
  dispatch_input();
  dispatch_input();
  EXPECT_EQ(KeyState[37], 0);
}

TEST_F(ButtonsToMatrixTest, OnScreenKeyboardTakesTheIntervalWhileActive) {
  start(nullptr);
  keyboard_active = true;
  push(LINUX_KEY_A, true);
  dispatch_input();
  EXPECT_EQ(KeyState[37], 0);
  EXPECT_EQ(KeyState[16], 1) << "the keyboard's centre cell types 5 with A";
  keyboard_active = false;
  dispatch_input();  // back in the emulation, the held A is seen as new
  EXPECT_EQ(KeyState[37], 1);
}

}  // namespace
