// The calculator's 240x128 LCD: snapshots of its block of RAM, blended
// three at a time into pixel values that the front end shows.
#pragma once
#include <cstdint>

constexpr int LCD_WIDTH = 240;
constexpr int LCD_HEIGHT = 128;
constexpr int LCD_BLOCK_BYTES = LCD_WIDTH * LCD_HEIGHT / 8;

// Per pixel, in how many of the blended snapshots it was lit (0-3).
extern uint8_t LcdPixels[LCD_WIDTH * LCD_HEIGHT];
// Per row of LcdPixels: changed since the display last drew it.
extern uint8_t LcdRowsChanged[LCD_HEIGHT];

void setup_lcd();
// A block reaching past the end of RAM wraps round to its start, as the
// RAM repeats in the address space.
void set_lcd_source(uint8_t* source);
// Takes a snapshot; on every third, sums the blend into LcdPixels (marking
// the rows that changed in LcdRowsChanged) and returns true.
bool lcd_refresh();
