// The button poll: one SDL event per poll, key codes to button bits, and the
// two waiting loops.
#include <gtest/gtest.h>
#include <SDL.h>

#include <cstdlib>

#include "input/button_poll.h"

namespace {

class ButtonsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }

  // Starts every case with nothing held and an empty queue.
  void SetUp() override {
    for (const ButtonKey& key : ButtonKeys) push(SDL_KEYUP, key.linux_code);
    ButtonSample sample;
    while (queued() > 0) poll_buttons(&sample);
    poll_buttons(&sample);
    ASSERT_EQ(sample.mask, 0u);
  }

  static void push(uint8_t type, int scancode, SDLKey symbol = SDLK_UNKNOWN) {
    SDL_Event event = {};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<uint8_t>(scancode);
    event.key.keysym.sym = symbol;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
  }

  static int queued() {
    SDL_PumpEvents();
    SDL_Event events[64];
    return SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_ALLEVENTS);
  }

  static ButtonMask poll() {
    ButtonSample sample;
    bool any = poll_buttons(&sample);
    EXPECT_EQ(any, sample.mask != 0);
    return sample.mask;
  }
};

TEST_F(ButtonsTest, OneEventPerPoll) {
  push(SDL_KEYDOWN, 29);  // A
  push(SDL_KEYDOWN, 56);  // B
  ButtonSample first, second, third;
  poll_buttons(&first);
  poll_buttons(&second);
  SDL_Delay(3);
  poll_buttons(&third);
  EXPECT_EQ(first.mask, BUTTON_A);
  EXPECT_EQ(second.mask, BUTTON_A | BUTTON_B);
  EXPECT_EQ(third.mask, BUTTON_A | BUTTON_B);
  EXPECT_GT(third.time - first.time, 0u);
  EXPECT_EQ(third.time % 1000, 0u) << "milliseconds in microseconds";
}

TEST_F(ButtonsTest, EveryButtonComesFromItsLinuxKeyCode) {
  ButtonMask all = 0;
  for (const ButtonKey& key : ButtonKeys) {
    push(SDL_KEYDOWN, key.linux_code);
    all |= key.bit;
    EXPECT_EQ(poll(), all) << key.name;
  }
  EXPECT_EQ(all, 0x0FFFu);
  for (const ButtonKey& key : ButtonKeys) {
    push(SDL_KEYUP, key.linux_code);
    all &= ~key.bit;
    EXPECT_EQ(poll(), all) << key.name;
  }
}

TEST_F(ButtonsTest, RepeatedAndForeignEventsChangeNothing) {
  push(SDL_KEYDOWN, 103);  // UP
  EXPECT_EQ(poll(), BUTTON_UP);
  push(SDL_KEYDOWN, 103);
  push(SDL_KEYUP, 108);    // DOWN, not held
  push(SDL_KEYDOWN, 30);   // not a button
  // Under the dummy driver the scancode decides, not the symbol.
  push(SDL_KEYDOWN, 0, SDLK_LCTRL);
  SDL_Event other = {};
  other.type = SDL_USEREVENT;
  SDL_PushEvent(&other);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(poll(), BUTTON_UP) << i;
  EXPECT_EQ(queued(), 0) << "each poll took one event";
}

TEST_F(ButtonsTest, WaitForReleaseStopsAtTheReleasingEvent) {
  push(SDL_KEYDOWN, 1);   // SELECT
  push(SDL_KEYDOWN, 28);  // START
  EXPECT_EQ(poll(), BUTTON_SELECT);
  push(SDL_KEYUP, 1);
  push(SDL_KEYUP, 28);
  push(SDL_KEYDOWN, 15);  // after the release: left for the next poll
  wait_for_release();
  EXPECT_EQ(queued(), 1);
  EXPECT_EQ(poll(), BUTTON_LTRIGGER);
}

TEST_F(ButtonsTest, WaitForPressReturnsTheFirstHeldSample) {
  push(SDL_KEYDOWN, 30);
  push(SDL_KEYDOWN, 14);  // RTRIGGER
  ButtonSample sample;
  EXPECT_TRUE(wait_for_press(&sample));
  EXPECT_EQ(sample.mask, BUTTON_RTRIGGER);
}

TEST(ButtonKeysTest, DesktopKeysFollowTheSymbols) {
  // The X11 scancode of the Return key is 36, the Linux code of J: only the
  // symbol may count in a desktop window.
  EXPECT_EQ(button_for_key(36, SDLK_RETURN, true), BUTTON_START);
  EXPECT_EQ(button_for_key(36, SDLK_RETURN, false), 0u);
  EXPECT_EQ(button_for_key(29, SDLK_a, true), 0u);
  EXPECT_EQ(button_for_key(29, SDLK_a, false), BUTTON_A);
  EXPECT_EQ(button_for_key(0, SDLK_BACKSPACE, true), BUTTON_RTRIGGER);
}

TEST(WindowClose, EndsTheProgramWithExitCode0) {
  EXPECT_EXIT(
      {
        SDL_Init(SDL_INIT_VIDEO);
        SDL_Event event = {};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
        ButtonSample sample;
        poll_buttons(&sample);
        std::exit(3);  // not reached when the close is handled
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
