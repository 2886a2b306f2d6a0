// The PC keyboard while the calculator runs: which calculator keys go down
// and up, in which order, one change per poll.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "input/desktop_keys.h"
#include "machine/keyboard_matrix.h"

namespace {

// Feeds made-up key events to type_key_event and lets apply_typed_key carry them into KeyState one
// poll at a time, then compares the order of the changes with an expected list. The table cases do
// this through typed(), which polls until things are quiet after each event. The test of single
// polls makes the same calls by hand, because typed() would hide where one poll ends. KeyState and
// the typed keys are shared by the whole program, so both are cleared before each sequence. The
// button tables only compare lookups and press nothing.
struct Event {
  int symbol, character;
  bool down;
};

// Every change of KeyState the queued steps make, as "+key" or "-key".
std::vector<std::string> typed(const std::vector<Event>& events, ButtonMask* held = nullptr) {
  std::memset(KeyState, 0, sizeof KeyState);
  // Without this, a key left down or waiting from an earlier sequence could add its changes to
  // this list.
  forget_typed_keys();
  ButtonMask mask = 0;
  std::vector<std::string> changes;
  auto drain = [&] {
    // Sixteen polls are more than one event needs here: DEL going down takes two, +6 and +69. The
    // spare ones would bring out a change nobody expects.
    for (int step = 0; step < 16; ++step) {
      uint8_t before[KEY_STATE_SIZE];
      std::memcpy(before, KeyState, sizeof before);
      apply_typed_key();
      // Changes found in one poll are listed by key number, not by time. SHIFT and A falling
      // together would still read +5, +75, so ChangesComeOnePerPoll checks that step separately.
      for (int k = 0; k < KEY_STATE_SIZE; ++k)
        if (before[k] != KeyState[k]) {
          // Holds the sign, up to six digits and the closing zero.
          char change[8];
          std::snprintf(change, sizeof change, "%c%d", KeyState[k] ? '+' : '-', k);
          changes.push_back(change);
        }
    }
  };
  for (const Event& e : events) {
    type_key_event(e.symbol, e.character, e.down, &mask);
    // Draining before the next event ties each change to the event that caused it.
    drain();
  }
  // Only buttons still down after the last event are left in the mask.
  if (held) *held = mask;
  return changes;
}

using Changes = std::vector<std::string>;
constexpr bool DOWN = true, UP = false;

// A modifier cannot go down at once, since the next key decides whether it is wanted. Shift then
// '*' must give +54 with no +5, while Shift pressed and let go alone must still give +5, -5.
TEST(DesktopKeys, KeysTypeWhatTheyShowWithTheirModifiersFirst) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    Changes want;
  };
  // Releases below carry character 0, as SDL translates only presses, so a key has to be let go by
  // its symbol: 'A' goes up on {'a', 0, UP}.
  const int SHIFT = SDLK_LSHIFT, CTRL = SDLK_LCTRL, ALT = SDLK_LALT;
  for (const Case& c : std::vector<Case>{
           {"a letter", {{'a', 'a', DOWN}, {'a', 0, UP}}, {"+75", "-75"}},
           {"a capital: SHIFT first, last up",
            {{SHIFT, 0, DOWN}, {'a', 'A', DOWN}, {'a', 0, UP}, {SHIFT, 0, UP}},
            {"+5", "+75", "-75", "-5"}},
           {"a shifted sign is the sign alone",
            {{SHIFT, 0, DOWN}, {'8', '*', DOWN}, {'8', 0, UP}, {SHIFT, 0, UP}},
            {"+54", "-54"}},
           {"Ctrl is 2ND for the key itself",
            {{CTRL, 0, DOWN}, {'c', 3, DOWN}, {'c', 0, UP}, {CTRL, 0, UP}},
            {"+7", "+28", "-28", "-7"}},
           {"Alt is DIAMOND for the key itself",
            {{ALT, 0, DOWN}, {'a', 0, DOWN}, {'a', 0, UP}, {ALT, 0, UP}},
            {"+6", "+75", "-75", "-6"}},
           {"Shift alone is tapped", {{SHIFT, 0, DOWN}, {SHIFT, 0, UP}}, {"+5", "-5"}},
           {"Alt alone is tapped, for the next key", {{ALT, 0, DOWN}, {ALT, 0, UP}}, {"+6", "-6"}},
           {"Ctrl alone is tapped", {{CTRL, 0, DOWN}, {CTRL, 0, UP}}, {"+7", "-7"}},
           {"Shift with an arrow",
            {{SHIFT, 0, DOWN}, {SDLK_UP, 0, DOWN}, {SDLK_UP, 0, UP}, {SHIFT, 0, UP}},
            {"+5", "+2", "-2", "-5"}},
           {"Return is ENTER", {{SDLK_RETURN, '\r', DOWN}, {SDLK_RETURN, 0, UP}}, {"+76", "-76"}},
           {"two capitals share SHIFT",
            {{SHIFT, 0, DOWN}, {'a', 'A', DOWN}, {'b', 'B', DOWN}, {'a', 0, UP}, {'b', 0, UP}, {SHIFT, 0, UP}},
            {"+5", "+75", "+44", "-75", "-44", "-5"}},
           {"a key without a calculator key", {{SDLK_PAUSE, 0, DOWN}, {SDLK_PAUSE, 0, UP}}, {}},
       }) {
    EXPECT_EQ(typed(c.events), c.want) << c.what;
  }
}

// The keys the README names, each with the calculator key it presses (and
// that key's 2ND or DIAMOND first where the key is such a function).
TEST(DesktopKeys, NamedKeysPressTheirCalculatorKeys) {
  // No modifier event is sent in these cases. DEL and INS both press key 69 and differ only in the
  // 6 or 7 that must go down before it and up after it.
  const struct {
    int symbol;
    const char* name;
    Changes want;
  } cases[] = {
      {SDLK_DELETE, "DEL", {"+6", "+69", "-69", "-6"}},  {SDLK_INSERT, "INS", {"+7", "+69", "-69", "-7"}},
      {SDLK_HOME, "HOME", {"+6", "+74", "-74", "-6"}},   {SDLK_END, "CLEAR", {"+56", "-56"}},
      {SDLK_PAGEUP, "APPS", {"+55", "-55"}},             {SDLK_PAGEDOWN, "MODE", {"+64", "-64"}},
      {SDLK_F12, "ON", {"+78", "-78"}},                  {SDLK_F1, "F1", {"+49", "-49"}},
      {SDLK_F2, "F2", {"+33", "-33"}},                   {SDLK_F3, "F3", {"+18", "-18"}},
      {SDLK_F4, "F4", {"+73", "-73"}},                   {SDLK_F5, "F5", {"+57", "-57"}},
      {SDLK_F6, "F6", {"+41", "-41"}},                   {SDLK_F7, "F7", {"+25", "-25"}},
      {SDLK_F8, "F8", {"+11", "-11"}},
  };
  for (const auto& c : cases) EXPECT_EQ(typed({{c.symbol, 0, DOWN}, {c.symbol, 0, UP}}), c.want) << c.name;
}

// The desktop keys of the buttons as the README's tables give them: the
// console's layout, and the menus on the PC keyboard.
TEST(DesktopKeys, ButtonsSitOnTheKeysTheReadmeNames) {
  // A 0 means the key is no button in that layout. Return and Backspace are buttons in both, but
  // different ones.
  const struct {
    int symbol;
    ButtonMask console, menu;
  } cases[] = {
      {SDLK_UP, BUTTON_UP, BUTTON_UP},           {SDLK_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT},
      {SDLK_DOWN, BUTTON_DOWN, BUTTON_DOWN},     {SDLK_LEFT, BUTTON_LEFT, BUTTON_LEFT},
      {SDLK_LCTRL, BUTTON_A, BUTTON_A},          {SDLK_LALT, BUTTON_B, BUTTON_B},
      {SDLK_SPACE, BUTTON_X, BUTTON_X},          {SDLK_LSHIFT, BUTTON_Y, BUTTON_Y},
      {SDLK_ESCAPE, BUTTON_SELECT, BUTTON_SELECT}, {SDLK_RETURN, BUTTON_START, BUTTON_A},
      {SDLK_TAB, BUTTON_LTRIGGER, BUTTON_LTRIGGER}, {SDLK_BACKSPACE, BUTTON_RTRIGGER, BUTTON_SELECT},
      {SDLK_DELETE, 0, BUTTON_RTRIGGER},         {SDLK_INSERT, 0, BUTTON_START},
      {SDLK_F9, 0, BUTTON_SELECT},
  };
  for (const auto& c : cases) {
    // With the last argument true the symbol decides, so the scancode can stay 0.
    EXPECT_EQ(button_for_key(0, c.symbol, true), c.console) << "console layout, key " << c.symbol;
    EXPECT_EQ(menu_button_for_symbol(c.symbol), c.menu) << "menus on the PC keyboard, key " << c.symbol;
  }
}

TEST(DesktopKeys, ChangesComeOnePerPoll) {
  std::memset(KeyState, 0, sizeof KeyState);
  forget_typed_keys();
  ButtonMask mask = 0;
  // Both events are queued before the first poll, so two changes are waiting and a poll that
  // applied both would show.
  type_key_event(SDLK_LSHIFT, 0, DOWN, &mask);
  type_key_event('a', 'A', DOWN, &mask);
  apply_typed_key();
  EXPECT_EQ(KeyState[TIKEY_SHIFT], 1);
  EXPECT_EQ(KeyState[75], 0);  // the calculator sees SHIFT down before the key
  apply_typed_key();
  EXPECT_EQ(KeyState[75], 1);
}

TEST(DesktopKeys, MenuAndFastKeysAreNoCalculatorKeys) {
  ButtonMask held = 0;
  // F9 is left down on purpose: the mask is read after the last event and must still hold SELECT.
  EXPECT_EQ(typed({{SDLK_F9, 0, DOWN}}, &held), Changes{});
  EXPECT_EQ(held, BUTTON_SELECT);
  // The press and the release go in separate calls so that the flag can be read in between.
  typed({{SDLK_TAB, '\t', DOWN}});
  EXPECT_TRUE(fast_key_held);
  typed({{SDLK_TAB, 0, UP}});
  EXPECT_FALSE(fast_key_held);
  // In a menu the keys are the console's buttons: Return chooses as A.
  EXPECT_EQ(menu_button_for_symbol(SDLK_RETURN), BUTTON_A);
  EXPECT_EQ(menu_button_for_symbol(SDLK_ESCAPE), BUTTON_SELECT);
  EXPECT_EQ(menu_button_for_symbol(SDLK_UP), BUTTON_UP);
}

}  // namespace
