// The calculator's keyboard: 10 rows by 8 columns, plus the ON key.
#pragma once
#include <cstdint>

using TiKey = int;

constexpr TiKey TIKEY_SHIFT = 5;
constexpr TiKey TIKEY_DIAMOND = 6;
constexpr TiKey TIKEY_2ND = 7;
constexpr TiKey TIKEY_NONE = 62;  // fills the three empty matrix positions
constexpr TiKey TIKEY_ON = 78;    // wired on its own, outside the matrix

constexpr int KEY_STATE_SIZE = 120;
// 1 while the key is down.
alignas(8) extern uint8_t KeyState[KEY_STATE_SIZE];

constexpr int MATRIX_ROWS = 10;
constexpr int MATRIX_COLUMNS = 8;

// The key at each row and column; column 0 is bit 7 of a row byte.
inline constexpr TiKey key_matrix[MATRIX_ROWS][MATRIX_COLUMNS] = {
    {0, 1, 2, 3, 4, 5, 6, 7},
    {8, 9, 10, 11, 12, 13, 14, 62},
    {15, 16, 17, 18, 19, 20, 21, 62},
    {22, 23, 24, 25, 26, 27, 28, 29},
    {30, 31, 32, 33, 34, 35, 36, 37},
    {38, 39, 40, 41, 42, 43, 44, 45},
    {46, 47, 48, 49, 50, 51, 52, 53},
    {54, 55, 56, 57, 58, 59, 60, 61},
    {62, 63, 64, 65, 66, 67, 68, 69},
    {70, 71, 72, 73, 74, 75, 76, 77},
};
static_assert(sizeof(key_matrix) / sizeof(key_matrix[0][0]) == 80);

// Bit 7 - c is 1 while the key in column c of the row is down; 0 for a row
// outside 0-9.
uint8_t matrix_row_byte(int row);
