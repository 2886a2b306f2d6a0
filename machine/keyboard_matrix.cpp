#include "machine/keyboard_matrix.h"

alignas(8) uint8_t KeyState[KEY_STATE_SIZE];

namespace {

// Each key 0-77 sits in exactly one place, apart from the filler 62.
constexpr bool matrix_is_consistent() {
  int seen[TIKEY_ON] = {};
  for (const auto& row : key_matrix)
    for (TiKey key : row) {
      if (key < 0 || key >= TIKEY_ON) return false;
      ++seen[key];
    }
  for (TiKey key = 0; key < TIKEY_ON; ++key)
    if (seen[key] != (key == TIKEY_NONE ? 3 : 1)) return false;
  return true;
}
static_assert(matrix_is_consistent());

}  // namespace

uint8_t matrix_row_byte(int row) {
  if (row < 0 || row >= MATRIX_ROWS) return 0;
  uint8_t byte = 0;
  for (int column = 0; column < MATRIX_COLUMNS; ++column)
    // The empty positions hold no key and always read as up.
    if (key_matrix[row][column] != TIKEY_NONE && KeyState[key_matrix[row][column]]) byte |= static_cast<uint8_t>(0x80 >> column);
  return byte;
}
