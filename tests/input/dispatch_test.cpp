/*
 * Feeds button states to the dispatcher and checks which calculator keys end up pressed in
 * KeyState. The map, the dispatch state, the settings and KeyState are globals, so the fixture
 * puts them back to a known state before each test. Through interval() a press acts at once and a
 * release acts one interval later, which is why tests often send the released state twice before
 * checking; apply_button() acts without that delay.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "input/button_poll.h"
#include "platform/settings.h"
#include "input/dispatch.h"
#include "input/key_mapping.h"
#include "machine/keyboard_matrix.h"
#include "tests/support/leave_main_menu.h"

namespace {

constexpr TiKey KEY_F1 = 49;
constexpr TiKey KEY_UP = 2;
// These are indexes into KeyState, not codes for ButtonMap: SPACE is key 37 here but map code 83
// in the tests below.
constexpr TiKey KEY_SPACE = 37;

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_mapping_to_defaults();
    input_dispatch = DispatchState{};
    // A first call opens the main menu, which has to be left by queued input, so the flag is
    // cleared after the reset.
    input_dispatch.first_call = false;
    settings.hhc_reverse_analog = 0;
    std::memset(KeyState, 0, sizeof KeyState);
  }
  void TearDown() override { settings.hhc_reverse_analog = 0; }
  // One keyboard interval with these buttons held.
  void interval(ButtonMask mask) {
    // Samples are stamped 16000, 32000 and so on. A SetUp() called by hand inside a test does not
    // reset this clock, so time keeps rising from row to row.
    time_ += 16000;
    dispatch_sample(ButtonSample{mask, time_});
  }
  // Entries are 0 or 1, so the sum is the number of keys pressed. A total of 1 next to a check of
  // one key proves that no other key is down.
  static int keys_down() {
    int n = 0;
    for (uint8_t k : KeyState) n += k;
    return n;
  }
  uint32_t time_ = 0;
};

TEST_F(DispatchTest, LayerChosenAtThePressIsReleasedWhateverTheLatchesSayLater) {
  interval(BUTTON_LTRIGGER);
  EXPECT_EQ(keys_down(), 0) << "a trigger presses no calculator key";
  interval(BUTTON_LTRIGGER | BUTTON_UP);
  EXPECT_EQ(KeyState[KEY_F1], 1);
  EXPECT_EQ(KeyState[KEY_UP], 0);
  interval(BUTTON_UP);  // L let go first
  // The first sample without L only notes its release; this second one lets it act and clears the
  // latch.
  interval(BUTTON_UP);
  EXPECT_EQ(input_dispatch.l_latch, 0);
  EXPECT_EQ(KeyState[KEY_F1], 1) << "UP is still held";
  interval(0);
  interval(0);
  EXPECT_EQ(KeyState[KEY_F1], 0);
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(DispatchTest, TriggersSelectOneLayerAtATime) {
  for (ButtonPosition released : {POSITION_LTRIGGER, POSITION_RTRIGGER}) {
    SetUp();
    apply_button(POSITION_LTRIGGER, 1);
    EXPECT_EQ(input_dispatch.l_latch, 1);
    apply_button(POSITION_RTRIGGER, 1);
    EXPECT_EQ(input_dispatch.r_latch, 1);
    EXPECT_EQ(input_dispatch.l_latch, 0);
    apply_button(POSITION_A, 1);
    EXPECT_EQ(KeyState[31], 1) << "R layer's A is \")\"";
    // R was pressed last and has already cleared L's latch, yet releasing L must end the R layer
    // too. Releasing R is the plain case.
    apply_button(released, 0);
    EXPECT_EQ(input_dispatch.l_latch, 0) << released;
    EXPECT_EQ(input_dispatch.r_latch, 0) << released;
  }
}

TEST_F(DispatchTest, SwapTurnsThePadIntoTheAnalogPositions) {
  const struct {
    int reverse;
    bool l_held;
    TiKey expected;
  } cases[] = {
      {0, false, KEY_UP}, {0, true, KEY_F1},  // normal and L layer UP
      {1, false, KEY_F1}, {1, true, KEY_UP},  // their JOY_UP
  };
  for (const auto& c : cases) {
    SetUp();
    settings.hhc_reverse_analog = c.reverse;
    // L goes one interval ahead so that its latch is set before UP is looked up.
    if (c.l_held) interval(BUTTON_LTRIGGER);
    interval((c.l_held ? ButtonMask{BUTTON_LTRIGGER} : ButtonMask{0}) | BUTTON_UP);
    EXPECT_EQ(KeyState[c.expected], 1) << c.reverse << c.l_held;
    EXPECT_EQ(keys_down(), 1) << c.reverse << c.l_held;
    interval(0);
    interval(0);
    EXPECT_EQ(keys_down(), 0) << c.reverse << c.l_held;
  }
  // The swap also reaches an analog position from its own index.
  SetUp();
  settings.hhc_reverse_analog = 1;
  apply_button(POSITION_JOY_UP, 1);
  EXPECT_EQ(KeyState[KEY_UP], 1);
}

TEST_F(DispatchTest, TappedButtonIsHeldForOneFullInterval) {
  interval(BUTTON_A);  // pressed and released between two polls still shows once
  EXPECT_EQ(KeyState[KEY_SPACE], 1);
  interval(0);
  EXPECT_EQ(KeyState[KEY_SPACE], 1) << "release waits for the next interval";
  interval(0);
  EXPECT_EQ(KeyState[KEY_SPACE], 0);
}

TEST_F(DispatchTest, PressRightAfterAReleaseEndsHeld) {
  // The press comes at 16000, its release is noted at 32000, and at 48000 the release acts and
  // then the new press. The reverse order would leave SPACE at 0.
  interval(BUTTON_A);
  interval(0);
  interval(BUTTON_A);  // the deferred release acts before the new press
  EXPECT_EQ(KeyState[KEY_SPACE], 1);
  interval(BUTTON_A);
  EXPECT_EQ(KeyState[KEY_SPACE], 1);
}

TEST_F(DispatchTest, ReleaseOfAButtonNeverPressedLetsNothingGo) {
  // The first call leaves a button held through the start-up menu in the
  // previous sample; its release must not touch keys of other buttons.
  input_dispatch.previous.mask = BUTTON_UP;
  ButtonMap[LAYER_NORMAL][POSITION_Y] = 130;  // "SHIFT"
  interval(BUTTON_Y);
  interval(BUTTON_Y);
  EXPECT_EQ(KeyState[TIKEY_SHIFT], 1);
}

TEST_F(DispatchTest, TwoButtonsOnOneKeyShareIt) {
  // 83 is the code of SPACE, which A has by default. KeyState keeps one flag per key and no count
  // of the buttons holding it.
  ButtonMap[LAYER_NORMAL][POSITION_B] = 83;
  interval(BUTTON_A | BUTTON_B);
  interval(BUTTON_B);
  interval(BUTTON_B);
  EXPECT_EQ(KeyState[KEY_SPACE], 0) << "releasing A lets go although B is held";
}

TEST_F(DispatchTest, ModifiersArePressedOnlyWithTheirEntries) {
  apply_button(POSITION_A, 1);
  EXPECT_EQ(KeyState[KEY_SPACE], 1);
  EXPECT_EQ(keys_down(), 1);
  apply_button(POSITION_A, 0);

  // Code 0 is a real entry, not an empty one: it sets key 75 and SHIFT, so two keys go down and
  // both must come up.
  ButtonMap[LAYER_NORMAL][POSITION_X] = 0;  // "A"
  apply_button(POSITION_X, 1);
  EXPECT_EQ(KeyState[75], 1);
  EXPECT_EQ(KeyState[TIKEY_SHIFT], 1);
  EXPECT_EQ(keys_down(), 2);
  apply_button(POSITION_X, 0);
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(DispatchTest, ValuesOutsideTheTablePressNothing) {
  ButtonMap[LAYER_NORMAL][POSITION_B] = 1000;
  ButtonMap[LAYER_NORMAL][POSITION_Y] = -4;
  ButtonMap[LAYER_L][POSITION_A] = KEYCODE_UNASSIGNED;
  ButtonMap[LAYER_L][POSITION_X] = 157;
  interval(BUTTON_B | BUTTON_Y);
  interval(BUTTON_B | BUTTON_Y | BUTTON_LTRIGGER);
  interval(BUTTON_B | BUTTON_Y | BUTTON_LTRIGGER | BUTTON_A | BUTTON_X);
  EXPECT_EQ(keys_down(), 0);
  EXPECT_EQ(input_dispatch.l_latch, 1) << "-4 is no layer selection";
  interval(0);
  interval(0);
  EXPECT_EQ(keys_down(), 0);
}

TEST_F(DispatchTest, SelectAndStartNeverReachTheLayers) {
  // Mappings of SELECT and START are stored but have no effect.
  ButtonMap[LAYER_NORMAL][POSITION_SELECT] = 83;
  ButtonMap[LAYER_NORMAL][POSITION_START] = KEYCODE_L_MAPPING;
  KeyState[KEY_F1] = 1;
  interval(BUTTON_START);
  EXPECT_EQ(input_dispatch.l_latch, 0);
  EXPECT_EQ(KeyState[KEY_SPACE], 0);
  interval(0);
  // Queued before the SELECT sample because the menu runs inside that call and needs this input to
  // return.
  test_support::queue_leaving_main_menu();
  interval(BUTTON_SELECT);
  EXPECT_EQ(KeyState[KEY_SPACE], 0);
  EXPECT_EQ(KeyState[KEY_F1], 0) << "keys are released after the main menu";
}

TEST_F(DispatchTest, FirstCallOpensTheMenuAndReleasesEverything) {
  input_dispatch.first_call = true;
  input_dispatch.press_pending[POSITION_A] = true;
  input_dispatch.release_pending[POSITION_B] = true;
  input_dispatch.releases_deferred = true;
  input_dispatch.l_latch = 1;
  std::memset(KeyState, 1, sizeof KeyState);
  test_support::queue_leaving_main_menu();
  EXPECT_EQ(dispatch_input(), 0);
  EXPECT_FALSE(input_dispatch.first_call);
  EXPECT_EQ(keys_down(), 0);
  EXPECT_EQ(input_dispatch.l_latch, 0);
  EXPECT_FALSE(input_dispatch.releases_deferred);
  EXPECT_FALSE(input_dispatch.press_pending[POSITION_A]);
  EXPECT_FALSE(input_dispatch.release_pending[POSITION_B]);
}

}  // namespace
