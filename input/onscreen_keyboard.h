// The on-screen keyboard: boards of 3x3 cells of four keys each, picked with
// the pad (the cell) and a face button (the key), drawn from a skin.
#pragma once
#include <array>
#include <cstdint>

#include "platform/buttons.h"
#include "input/key_mapping.h"

struct SDL_Surface;

constexpr int KEYBOARD_BOARDS = 6;
constexpr int KEYBOARD_PAGES = 3;
constexpr int KEYBOARD_SIZE = 150;       // a board picture is this square
constexpr int KEYBOARD_CELL_STEP = 43;   // from one cell to the next on a board
constexpr int KEYBOARD_CELL_ZOOM = 64;   // a cell of an enlarged-cell picture
constexpr int KEYBOARD_MAX_SKINS = 128;

// What navigate_keyboard returns besides a character code (32 or more).
constexpr int KEYBOARD_NOTHING = 0;
constexpr int KEYBOARD_SELECT = 1;
constexpr int KEYBOARD_START = 2;

// [board][row][column][face button X, Y, B, A]: a code below 128 is that
// ASCII character, a code from 128 the key CharKeyTable pairs with it.
using KeyboardCellTable = std::array<std::array<std::array<std::array<uint8_t, 4>, 3>, 3>, KEYBOARD_BOARDS>;

inline constexpr KeyboardCellTable KeyboardCells = {{
    // board 0: digits, brackets, F1-F8, the trigonometry
    {{{{{123, 197, 44, 55}, {131, 198, 138, 56}, {125, 48, 46, 57}}},
      {{{45, 194, 40, 52}, {183, 195, 182, 53}, {43, 196, 41, 54}}},
      {{{47, 191, 91, 49}, {130, 192, 137, 50}, {42, 193, 93, 51}}}}},
    // board 1: functions and operators
    {{{{{129, 128, 134, 140}, {132, 133, 139, 149}, {141, 60, 62, 142}}},
      {{{143, 40, 144, 41}, {183, 95, 182, 124}, {145, 156, 32, 157}}},
      {{{158, 159, 180, 173}, {61, 43, 165, 45}, {185, 42, 155, 47}}}}},
    // board 2: small letters
    {{{{{98, 97, 100, 99}, {102, 101, 104, 103}, {106, 105, 108, 107}}},
      {{{110, 109, 112, 111}, {183, 95, 182, 124}, {114, 113, 116, 115}}},
      {{{118, 117, 120, 119}, {122, 121, 44, 34}, {58, 59, 32, 92}}}}},
    // board 3: capitals
    {{{{{66, 65, 68, 67}, {70, 69, 72, 71}, {74, 73, 76, 75}}},
      {{{78, 77, 80, 79}, {183, 95, 182, 124}, {82, 81, 84, 83}}},
      {{{86, 85, 88, 87}, {90, 89, 44, 34}, {58, 59, 32, 92}}}}},
    // board 4: the calculator's other keys
    {{{{{153, 177, 160, 186}, {150, 152, 151, 179}, {176, 172, 185, 154}}},
      {{{199, 167, 164, 163}, {146, 171, 178, 147}, {136, 161, 135, 175}}},
      {{{174, 162, 169, 181}, {168, 170, 148, 46}, {166, 40, 184, 41}}}}},
    // board 5: board 0 again, the second board of the third page
    {{{{{123, 197, 44, 55}, {131, 198, 138, 56}, {125, 48, 46, 57}}},
      {{{45, 194, 40, 52}, {183, 195, 182, 53}, {43, 196, 41, 54}}},
      {{{47, 191, 91, 49}, {130, 192, 137, 50}, {42, 193, 93, 51}}}}},
}};

namespace keyboard_detail {
constexpr bool every_code_types_a_key() {
  for (const auto& board : KeyboardCells)
    for (const auto& row : board)
      for (const auto& cell : row)
        for (uint8_t code : cell) {
          bool found = false;
          for (const CharKey& pair : CharKeyTable) found |= pair.character == code;
          if (code < 32 || !found) return false;
        }
  return true;
}
// Every letter from first to first + 25 exactly once on the board.
constexpr bool every_letter_once(int board, uint8_t first) {
  for (int letter = first; letter < first + 26; ++letter) {
    int seen = 0;
    for (const auto& row : KeyboardCells[board])
      for (const auto& cell : row)
        for (uint8_t code : cell) seen += code == letter;
    if (seen != 1) return false;
  }
  return true;
}
}  // namespace keyboard_detail
static_assert(keyboard_detail::every_code_types_a_key(), "a keyboard cell names a character no key types");
static_assert(keyboard_detail::every_letter_once(2, 'a'), "the small-letter board has each of a-z once");
static_assert(keyboard_detail::every_letter_once(3, 'A'), "the capitals board has each of A-Z once");
static_assert(KeyboardCells[5] == KeyboardCells[0], "board 5 repeats board 0");
static_assert(KeyboardCells[0][1][1][0] == 183 && KeyboardCells[0][1][1][2] == 182 &&
                  KeyboardCells[1][1][1][0] == 183 && KeyboardCells[1][1][1][2] == 182 &&
                  KeyboardCells[2][1][1][0] == 183 && KeyboardCells[2][1][1][2] == 182 &&
                  KeyboardCells[3][1][1][0] == 183 && KeyboardCells[3][1][1][2] == 182,
              "the middle cell of the first four boards: ENTER on X, backspace on B");

// Carried across every use of the keyboard (emulation and menus alike).
struct KeyboardNavigation {
  int page = 0;    // 0 to 2, LTRIGGER advances it
  int shift = 0;   // 0 or 1, RTRIGGER flips it
  int column = 1;  // 0 LEFT, 1 neither, 2 RIGHT
  int row = 1;     // 0 UP, 1 neither, 2 DOWN
  ButtonMask previous = 0;  // the last sample's buttons other than the pad
};
extern KeyboardNavigation keyboard_navigation;

// The keyboard's state while the calculator runs.
struct KeyboardEmulation {
  bool key_held = false;
  KeyCode held_key = 0;
  uint32_t last_time = 0;  // microseconds of ButtonSample
};
extern KeyboardEmulation keyboard_emulation;
// Set while the keyboard is open over the emulation.
extern bool keyboard_active;

// The skins: subdirectory names of "./graphics/" ending in "/", read at the
// first load; the current one is an index into them, -1 before that load.
extern char* KeyboardSkins[KEYBOARD_MAX_SKINS];
extern int KeyboardSkinCount;
extern int CurrentKeyboardSkin;

// Makes sure the current skin's pictures are there unless done; returns 1.
// They are decoded when the keyboard is first drawn. Ends the program with
// exit code 1 when there is no skin or a picture is missing (or, at that
// first drawing, cannot be read as a picture).
int load_keyboard_skin();
// Frees the pictures and loads the current skin again.
void reload_keyboard_skin();
// Makes skin the current one once all its pictures have loaded; 0 then. A
// folder that is not a whole skin gives 1 and leaves the skin in use as it
// was, so that a choice in the menus never ends the run.
int change_keyboard_skin(int skin);

void set_keyboard_target(SDL_Surface* surface);
void set_keyboard_offset(int x, int y);
// The current board at the origin; quiet leaves out the highlight while the
// pad is neutral. Does not present.
void draw_keyboard(bool quiet);

int keyboard_board();
// 0 nothing, 1 SELECT, 2 START, or the character code (32 or more) of the
// key chosen by this sample.
int navigate_keyboard(const ButtonSample& sample);

// One keyboard interval of the emulation while the keyboard is open.
void onscreen_keyboard_step();
