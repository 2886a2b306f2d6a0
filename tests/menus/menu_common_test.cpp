// The shared pieces of the menus: the wait for the next action, the
// one-second message and the label list.
#include <SDL.h>
#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "menus/menu_common.h"
#include "runner/pacing.h"
#include "runner/script.h"

using menu_test::push_button;
using menu_test::text_in_colour;

namespace {

// Calls the menus' helper functions directly, with buttons pushed into SDL's queue, and checks the
// masks, times and pixels that come back. Each wait takes the mask and time of the action before
// it, so the tests hand one sample on to the next call, as a menu loop does. Times are wall-clock
// microseconds, except where a script's emulated clock is switched on. Buttons are released before
// and after each test of the fixture, because a held one would act in the next test.
class MenuCommon : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    menu_test::release_everything();
  }
  void TearDown() override { menu_test::release_everything(); }

  // SDL counts milliseconds while the waits use microseconds. The product wraps after about 71
  // minutes, so only differences between times are meaningful.
  static uint32_t now_us() { return SDL_GetTicks() * 1000u; }
};

TEST_F(MenuCommon, AChangeOfTheMaskActsAtOnce) {
  uint32_t start = now_us();
  push_button(BUTTON_A, true);
  ButtonSample s = wait_for_next_action(0, start, MENU_REPEAT_US);
  EXPECT_EQ(s.mask, BUTTON_A);
  push_button(BUTTON_B, true);
  // The returned mask holds all the buttons now down, not only the new one, and becomes the
  // previous mask of the next call.
  s = wait_for_next_action(BUTTON_A, s.time, MENU_REPEAT_US);
  EXPECT_EQ(s.mask, BUTTON_A | BUTTON_B);
  push_button(BUTTON_A, false);
  s = wait_for_next_action(BUTTON_A | BUTTON_B, s.time, MENU_REPEAT_US);
  EXPECT_EQ(s.mask, BUTTON_B) << "a release is a change too";
}

TEST_F(MenuCommon, AHeldButtonRepeatsAfterTheInterval) {
  for (uint32_t interval : {MENU_REPEAT_US, KEYBOARD_MENU_REPEAT_US}) {
    SCOPED_TRACE(interval);
    push_button(BUTTON_DOWN, true);
    ButtonSample first = wait_for_next_action(0, now_us(), interval);
    ASSERT_EQ(first.mask, BUTTON_DOWN);
    // The mask has not changed since the first sample, so only the elapsed interval can end this
    // wait.
    ButtonSample again = wait_for_next_action(first.mask, first.time, interval);
    EXPECT_EQ(again.mask, BUTTON_DOWN);
    EXPECT_GE(again.time - first.time, interval) << "not before the interval";
    push_button(BUTTON_DOWN, false);
    // Takes in the release, so that the second interval starts with no button held.
    wait_for_release();
  }
}

TEST_F(MenuCommon, AnIdleMenuIsRedrawnAtTheInterval) {
  // A first wait with last-action time 0 returns at once with no buttons.
  ButtonSample s = wait_for_next_action(0, 0, MENU_REPEAT_US);
  EXPECT_EQ(s.mask, 0u);
  // With no button before or after, time alone ends this wait.
  ButtonSample next = wait_for_next_action(0, s.time, MENU_REPEAT_US);
  EXPECT_EQ(next.mask, 0u);
  EXPECT_GE(next.time - s.time, MENU_REPEAT_US);
}

TEST_F(MenuCommon, MenuPollRecordsEachAction) {
  // Keeps the previous mask and action time itself, so a loop only has to call next().
  MenuPoll poll;
  push_button(BUTTON_X, true);
  ButtonSample s = poll.next();
  EXPECT_EQ(s.mask, BUTTON_X);
  EXPECT_EQ(poll.previous_mask, BUTTON_X);
  EXPECT_EQ(poll.last_action_time, s.time);
}

// A menu of five items whose third is not shown (the settings menu's speed
// line on the console).
int loop_item = 0;
void five_item_menu() {
  // Choosing an item does nothing and stays, so SELECT is the only way out. The last argument
  // hides item 2.
  run_menu_loop(&loop_item, 5, [] {}, [](int) { return MenuAfter::Stay; }, BUTTON_SELECT,
                [](int item) { return item == 2; });
  wait_for_release();  // as the menus leave
}

TEST_F(MenuCommon, UpAndDownPassOverAHiddenItem) {
  // DOWN from 1 skips 2 and lands on 3, and UP from 3 lands on 1. The ends still wrap, 4 to 0 and
  // 0 to 4. In the last case the highlight goes 3, 4, 3.
  const struct {
    int start;
    const char* keys;
    int want;
  } cases[] = {
      {1, "tap DOWN\n", 3}, {3, "tap UP\n", 1}, {4, "tap DOWN\n", 0},
      {0, "tap UP\n", 4},   {1, "tap DOWN\ntap DOWN\ntap UP\n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    loop_item = c.start;
    menu_test::run_with_script(std::string(c.keys) + "tap SELECT\n", five_item_menu);
    EXPECT_EQ(loop_item, c.want) << "from " << c.start;
  }
}

TEST(MenuDirection, OnlyALoneLeftRightAOrBIsADirection) {
  const struct {
    ButtonMask mask;
    bool is_direction;
    int direction;
  } cases[] = {
      {BUTTON_LEFT, true, -1},           {BUTTON_RIGHT, true, 1},           {BUTTON_A, true, 0},
      {BUTTON_B, true, 0},               {BUTTON_A | BUTTON_X, false, 7},   {BUTTON_LEFT | BUTTON_RIGHT, false, 7},
      {BUTTON_RIGHT | BUTTON_RTRIGGER, false, 7}, {BUTTON_UP, false, 7},  {0, false, 7},
  };
  for (const auto& c : cases) {
    // 7 is no direction: finding it afterwards shows that a rejected mask leaves the output as it
    // was.
    int d = 7;
    EXPECT_EQ(menu_direction(c.mask, &d), c.is_direction) << c.mask;
    EXPECT_EQ(d, c.direction) << c.mask;
  }
}

// Counts the calls, as the message must redraw the menu exactly once.
int redraws = 0;
void redraw_black() {
  ++redraws;
  fill_screen(map_rgb(0, 0, 0));
}

TEST_F(MenuCommon, AMessageIsDrawnOnARedrawnMenuForASecond) {
  // Starts from blue, so that a pixel not redrawn would be seen against the black.
  fill_screen(map_rgb(0, 0, 255));
  redraws = 0;
  uint32_t start = SDL_GetTicks();
  show_menu_message(redraw_black, 160, 100, "File saved !", menu_success_colour());
  EXPECT_GE(SDL_GetTicks() - start, MENU_MESSAGE_MS);
  EXPECT_EQ(redraws, 1);
  EXPECT_TRUE(text_in_colour(160, 100, "File saved !", menu_success_colour()));
  EXPECT_EQ(*pixel_at(0, 0), map_rgb(0, 0, 0)) << "the old screen is gone";
  // The text's cells cover rows 100 to 109, so row 110 begins the line below.
  EXPECT_FALSE(text_in_colour(160, 110, "File saved !", menu_success_colour())) << "one line only";
}

// In a script run in emulated time the menus' waits follow the script's
// clock, which their rests move on: a second there, a repeat interval, and a
// wait for a release, whatever the host's speed.
TEST_F(MenuCommon, InEmulatedTimeTheWaitsFollowTheScriptsClock) {
  // A long wait without buttons keeps a script running during the checks, so that there is a
  // script clock to follow.
  std::vector<ScriptCommand> long_wait{{SCRIPT_WAIT_TICKS, 1000000, 1, 0}};
  set_script(long_wait);
  ButtonTimesEmulated = true;
  uint32_t start = script_clock_us();
  show_menu_message(redraw_black, 160, 100, "File saved !", menu_success_colour());
  uint32_t after_message = script_clock_us();
  EXPECT_GE(after_message - start, MENU_MESSAGE_MS * 1000);
  // The upper limit allows 10 ms over the message time, so the waits must rest in short steps.
  EXPECT_LT(after_message - start, MENU_MESSAGE_MS * 1000 + 10000);

  push_button(BUTTON_DOWN, true);
  ButtonSample first = wait_for_next_action(0, after_message, MENU_REPEAT_US);
  ButtonSample again = wait_for_next_action(first.mask, first.time, MENU_REPEAT_US);
  EXPECT_EQ(again.mask, BUTTON_DOWN);
  EXPECT_GE(again.time - first.time, MENU_REPEAT_US);
  EXPECT_LT(again.time - first.time, MENU_REPEAT_US + 2000) << "a rest is a millisecond";

  // A held button: the wait for its release rests too, so that the script's
  // release (due 50 ms on) comes.
  std::vector<ScriptCommand> commands;
  int line = 0;
  std::string why;
  ASSERT_TRUE(parse_script("press A\nwait 50\nrelease A\nwait 100000\n", &commands, &line, &why, true));
  // DOWN is still held from the check above and would keep wait_for_release from returning.
  push_button(BUTTON_DOWN, false);
  set_script(commands);
  ButtonSample s;
  // Each rest moves the script's clock on until its press of A is seen. Without the rest the clock
  // would not advance here.
  while (!(s.mask & BUTTON_A)) {
    poll_buttons(&s);
    rest_milliseconds(1);
  }
  uint32_t pressed = script_clock_us();
  wait_for_release();
  // The release comes 50 ms after the press. The range of 45 to 60 ms allows for the moment
  // between the press and its being noticed, and for the length of the rests.
  EXPECT_GE(script_clock_us() - pressed, 45000u);
  EXPECT_LT(script_clock_us() - pressed, 60000u);
  // Both are global: left set, they would put later tests on the script's clock.
  ButtonTimesEmulated = false;
  set_script({});
}

Colour green_for_odd(int index) { return index % 2 ? map_rgb(0, 255, 0) : menu_normal_colour(); }

TEST_F(MenuCommon, LabelsTakeTheirColours) {
  const MenuLabel labels[] = {{10, 10, "zero"}, {10, 20, "one"}, {10, 30, "two"}, {10, 40, "three"}};
  fill_screen(map_rgb(0, 0, 0));
  // Label 2 is selected, and the selected colour replaces the one the function gives; the others
  // keep theirs, green for 1 and 3.
  draw_menu_labels(labels, 4, 2, green_for_odd);
  EXPECT_TRUE(text_in_colour(10, 10, "zero", menu_normal_colour()));
  EXPECT_TRUE(text_in_colour(10, 20, "one", map_rgb(0, 255, 0)));
  EXPECT_TRUE(text_in_colour(10, 30, "two", menu_selected_colour()));
  EXPECT_FALSE(text_in_colour(10, 30, "two", menu_normal_colour()));
  EXPECT_TRUE(text_in_colour(10, 40, "three", map_rgb(0, 255, 0)));

  fill_screen(map_rgb(0, 0, 0));
  // -1 selects no label, and without a colour function each one takes the normal colour.
  draw_menu_labels(labels, 4, -1);
  for (const MenuLabel& l : labels) EXPECT_TRUE(text_in_colour(l.x, l.y, l.text, menu_normal_colour())) << l.text;
}

}  // namespace
