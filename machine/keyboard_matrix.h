// The calculator's keyboard: 10 rows by 8 columns, plus the ON key.
#pragma once
#include <cstdint>

using TiKey = int;

constexpr TiKey TIKEY_SHIFT = 5;
constexpr TiKey TIKEY_DIAMOND = 6;
constexpr TiKey TIKEY_2ND = 7;
constexpr TiKey TIKEY_ON = 78;

constexpr int KEY_STATE_SIZE = 120;
// 1 while the key is down.
extern uint8_t KeyState[KEY_STATE_SIZE];

uint8_t matrix_row_byte(int row);
