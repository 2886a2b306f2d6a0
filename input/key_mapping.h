// Named calculator inputs, the three button-mapping layers and .kbd files.
#pragma once
#include <array>
#include <cstdint>

#include "machine/keyboard_matrix.h"

// Index into KeyTable (0 to 156), or one of the three special values below.
// Values outside these are kept as read from a file but press nothing.
using KeyCode = int32_t;

constexpr KeyCode KEYCODE_UNASSIGNED = -1;
constexpr KeyCode KEYCODE_L_MAPPING = -2;
constexpr KeyCode KEYCODE_R_MAPPING = -3;

struct KeyEntry {
  const char* name;  // label of the keyboard-mapping menu
  TiKey key;
  TiKey modifier;    // pressed together with key, or -1
};

constexpr int KEY_TABLE_SIZE = 157;

namespace key_table_detail {
constexpr TiKey NO = -1;
constexpr TiKey SH = TIKEY_SHIFT;
constexpr TiKey DI = TIKEY_DIAMOND;
constexpr TiKey ND = TIKEY_2ND;
}  // namespace key_table_detail

inline constexpr std::array<KeyEntry, KEY_TABLE_SIZE> KeyTable = [] {
  using namespace key_table_detail;
  return std::array<KeyEntry, KEY_TABLE_SIZE>{{
      // 0-25: capitals, the letter with SHIFT.
      {"A", 75, SH}, {"B", 44, SH}, {"C", 28, SH}, {"D", 20, SH}, {"E", 19, SH},
      {"F", 27, SH}, {"G", 35, SH}, {"H", 43, SH}, {"I", 58, SH}, {"J", 51, SH},
      {"K", 59, SH}, {"L", 67, SH}, {"M", 60, SH}, {"N", 52, SH}, {"O", 66, SH},
      {"P", 46, SH}, {"Q", 74, SH}, {"R", 26, SH}, {"S", 13, SH}, {"T", 34, SH},
      {"U", 50, SH}, {"V", 36, SH}, {"W", 12, SH}, {"X", 21, SH}, {"Y", 42, SH},
      {"Z", 14, SH},
      // 26-51: the letters themselves.
      {"a", 75, NO}, {"b", 44, NO}, {"c", 28, NO}, {"d", 20, NO}, {"e", 19, NO},
      {"f", 27, NO}, {"g", 35, NO}, {"h", 43, NO}, {"i", 58, NO}, {"j", 51, NO},
      {"k", 59, NO}, {"l", 67, NO}, {"m", 60, NO}, {"n", 52, NO}, {"o", 66, NO},
      {"p", 46, NO}, {"q", 74, NO}, {"r", 26, NO}, {"s", 13, NO}, {"t", 34, NO},
      {"u", 50, NO}, {"v", 36, NO}, {"w", 12, NO}, {"x", 21, NO}, {"y", 42, NO},
      {"z", 14, NO},
      // 52-61: digits.
      {"0", 72, NO}, {"1", 10, NO}, {"2", 9, NO}, {"3", 8, NO}, {"4", 17, NO},
      {"5", 16, NO}, {"6", 15, NO}, {"7", 24, NO}, {"8", 23, NO}, {"9", 22, NO},
      // 62-72: operators and functions.
      {"(-)", 70, NO}, {"+", 65, NO}, {"-", 77, NO}, {"*", 54, NO}, {"/", 45, NO},
      {".", 71, NO}, {"LN", 48, NO}, {"SIN", 40, NO}, {"COS", 39, NO},
      {"TAN", 38, NO}, {"POWER", 53, NO},
      // 73-79: their 2ND functions.
      {"EXP", 48, ND}, {"QUIT", 63, ND}, {"MOVE_CURSOR", 55, ND},
      {"SIN_INV", 40, ND}, {"COS_INV", 39, ND}, {"TAN_INV", 38, ND},
      {"PI", 53, ND},
      // 80-83.
      {"(", 32, NO}, {")", 31, NO}, {",", 30, NO}, {"SPACE", 37, NO},
      // 84-119: 2ND functions.
      {"[", 32, ND}, {"]", 31, ND}, {"{", 30, ND}, {"}", 45, ND},
      {"INTEGRAL", 24, ND}, {"DERIVATE", 23, ND}, {"INV_X", 22, ND},
      {"SQUARE_ROOT", 54, ND}, {"SUM", 17, ND}, {"MATH", 16, ND},
      {"MEM", 15, ND}, {"VAR_LINK", 77, ND}, {"EE", 10, ND}, {"CATALOG", 9, ND},
      {"CUSTOM", 8, ND}, {"CHAR", 65, ND}, {"<", 72, ND}, {">", 71, ND},
      {"ANS", 70, ND}, {"ENTRY", 47, ND}, {"TRIANGLE", 42, ND}, {"INFO", 58, ND},
      {"_", 46, ND}, {"BETA", 20, ND}, {"ANGLE", 27, ND}, {"INFINITE", 51, ND},
      {"|", 59, ND}, {"\"", 67, ND}, {"CAPS", 14, ND}, {"'", 44, ND},
      {";", 60, ND}, {":", 68, ND}, {"OFF", 78, ND}, {"RCL", 29, ND},
      {"\\", 61, ND}, {"INS", 69, ND},
      // 120-129: DIAMOND functions.
      {"HOME", 74, DI}, {"Y=", 12, DI}, {"WINDOW", 19, DI}, {"GRAPH", 26, DI},
      {"TBL_SET", 34, DI}, {"TABLE", 42, DI}, {"UNITS", 46, DI}, {"KEY", 59, DI},
      {"DEL", 69, DI}, {"ENVIRON", 76, DI},
      // 130-156: keys on their own.
      {"SHIFT", 5, NO}, {"ON", 78, NO}, {"DIAMOND", 6, NO}, {"2ND", 7, NO},
      {"MODE", 64, NO}, {"CLEAR", 56, NO}, {"THETA", 68, NO}, {"STORE", 29, NO},
      {"=", 61, NO}, {"BACKSPACE", 69, NO}, {"ENTER1", 76, NO},
      {"ENTER2", 47, NO}, {"ESCAPE", 63, NO}, {"APPS", 55, NO}, {"LEFT", 3, NO},
      {"DOWN", 0, NO}, {"UP", 2, NO}, {"RIGHT", 1, NO}, {"F1", 49, NO},
      {"F2", 33, NO}, {"F3", 18, NO}, {"F4", 73, NO}, {"F5", 57, NO},
      {"F6", 41, NO}, {"F7", 25, NO}, {"F8", 11, NO}, {"HAND", 4, NO},
  }};
}();

struct CharKey {
  KeyCode code;
  int character;  // 32 to 199
};

// A one-character name has that character's code, SPACE has 32, every other
// name the next code from 128 upward in KeyCode order. The four bracket names
// are off by one key against the calculator's own keycaps, so the characters
// are paired with the key that actually types them.
inline constexpr std::array<CharKey, KEY_TABLE_SIZE> CharKeyTable = [] {
  std::array<CharKey, KEY_TABLE_SIZE> table{};
  int next = 128;
  for (int code = 0; code < KEY_TABLE_SIZE; ++code) {
    const char* name = KeyTable[code].name;
    int character;
    if (name[0] != '\0' && name[1] == '\0') {
      character = static_cast<unsigned char>(name[0]);
    } else if (name[0] == 'S' && name[1] == 'P' && name[2] == 'A' && name[3] == 'C' &&
               name[4] == 'E' && name[5] == '\0') {
      character = 32;
    } else {
      character = next++;
    }
    switch (code) {
      case 84: character = '{'; break;
      case 85: character = '}'; break;
      case 86: character = '['; break;
      case 87: character = ']'; break;
      default: break;
    }
    table[code] = {code, character};
  }
  return table;
}();

// Mapping layers and the positions within each.
enum ButtonPosition : int {
  POSITION_UP = 0,
  POSITION_RIGHT = 1,
  POSITION_DOWN = 2,
  POSITION_LEFT = 3,
  POSITION_X = 4,
  POSITION_A = 5,
  POSITION_B = 6,
  POSITION_Y = 7,
  POSITION_SELECT = 8,
  POSITION_START = 9,
  POSITION_LTRIGGER = 10,
  POSITION_RTRIGGER = 11,
  POSITION_JOY_FIRE = 12,
  POSITION_JOY_UP = 13,
  POSITION_JOY_RIGHT = 14,
  POSITION_JOY_DOWN = 15,
  POSITION_JOY_LEFT = 16,
};
constexpr int BUTTON_POSITION_COUNT = 17;

enum MappingLayer : int { LAYER_NORMAL = 0, LAYER_L = 1, LAYER_R = 2 };
constexpr int MAPPING_LAYER_COUNT = 3;

// Names of the positions in .kbd files; the L and R layers add "L_" / "R_".
inline constexpr std::array<const char*, BUTTON_POSITION_COUNT> ButtonPositionNames = {
    "UP", "RIGHT", "DOWN", "LEFT", "X", "A", "B", "Y", "SELECT", "START",
    "LTRIGGER", "RTRIGGER", "JOY_FIRE", "JOY_UP", "JOY_RIGHT", "JOY_DOWN", "JOY_LEFT"};
inline constexpr std::array<const char*, MAPPING_LAYER_COUNT> MappingLayerPrefixes = {"", "L_", "R_"};

using MappingLayers = std::array<std::array<KeyCode, BUTTON_POSITION_COUNT>, MAPPING_LAYER_COUNT>;

inline constexpr MappingLayers DefaultButtonMap = {{
    // UP RIGHT DOWN LEFT X A B Y SELECT START LTRIGGER RTRIGGER JOY_FIRE
    // JOY_UP JOY_RIGHT JOY_DOWN JOY_LEFT
    {146, 147, 145, 144, 142, 83, 140, 139, -1, -1, -2, -3, 140, 148, 149, 150, 151},
    {148, 149, 150, 151, 156, 133, 132, 143, -1, -1, -2, -3, 140, 146, 147, 145, 144},
    {146, 147, 145, 144, 132, 81, 82, 80, -1, -1, -2, -3, 140, 146, 147, 145, 144},
}};

// The current mapping, indexed [MappingLayer][ButtonPosition].
extern MappingLayers ButtonMap;

void reset_mapping_to_defaults();

// 0 on success, 1 when the file cannot be created or written.
int save_mapping_file(const char* path);
// 0 on success, 1 when the file cannot be opened or read. Either way the L and R
// layer selections are cleared.
int load_mapping_file(const char* path);
// The same for HomeDir + "/default.kbd"; the load returns non-zero and
// changes nothing when the file does not exist.
int save_default_mapping();
int load_default_mapping();

// The KeyCode typed by a character of the on-screen keyboard, or -1.
KeyCode key_code_for_char(int character);

// Set or clear the KeyState of the entry's key and its modifier; codes
// outside 0 to 156 do nothing.
void press_key_code(KeyCode code);
void release_key_code(KeyCode code);
