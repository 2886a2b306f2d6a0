// The calculator's 240x128 LCD: snapshots of its block of RAM, blended
// three at a time into pixel values that the front end shows.
#pragma once
#include <cstdint>

constexpr int LCD_WIDTH = 240;
constexpr int LCD_HEIGHT = 128;
constexpr int LCD_BLOCK_BYTES = LCD_WIDTH * LCD_HEIGHT / 8;

// Per pixel, in how many of the blended snapshots it was lit (0-3).
extern uint8_t LcdPixels[LCD_WIDTH * LCD_HEIGHT];
// Per row of LcdPixels: its lit pixels (those not 0) changed since the
// display last drew it in two tones.
extern uint8_t LcdRowsChanged[LCD_HEIGHT];

// Entry b: eight pixel bytes, byte i holding bit 7 - i of b, so that one
// LCD byte becomes eight pixels in a single load and store.
extern uint64_t lcd_expansion[256];
// The grey levels setting, given by the front end; on until it says.
extern bool lcd_grey_levels;
// The last completed blend is grey (LcdShades), not LcdPixels.
extern bool lcd_grey_image;

void setup_lcd();
// A block reaching past the end of RAM wraps round to its start, as the
// RAM repeats in the address space.
void set_lcd_source(uint8_t* source);
// Takes a snapshot; on every third, completes the blend and returns true:
// LcdPixels summed (marking the rows that changed in LcdRowsChanged), or,
// when the address moved (lcd_grey_image), LcdShades.
bool lcd_refresh();
// The 3840 bytes at `offset` from the start of RAM, through `wrapped` (3840
// bytes) when they reach past its end.
const uint8_t* lcd_block(uint32_t offset, uint8_t* wrapped);
