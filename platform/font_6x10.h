// The one font of the screen: 6x10 pixels, 256 glyphs by ISO 8859-1 code.
#pragma once
#include <cstdint>

constexpr int FONT_6X10_WIDTH = 6;
constexpr int FONT_6X10_HEIGHT = 10;
constexpr int FONT_6X10_BYTES = 256 * FONT_6X10_HEIGHT;

// Glyph c is the ten row bytes at c * 10, top row first; column k of a row
// is bit (5 - k), so bits 6 and 7 are always clear.
extern const uint8_t font_6x10_glyphs[FONT_6X10_BYTES];
// Cell 133: an ellipsis of our own ("…" in text is drawn with it).
constexpr int FONT_ELLIPSIS_GLYPH = 133;
