// Grey levels: games make them by moving the LCD address between two or
// more pictures at their interrupts, and the slow real LCD shows each
// pixel's share of lit time. The address changes are timed in hardware
// ticks; once they repeat, one period of them weighs the pictures.
#pragma once
#include <cstdint>

#include "machine/lcd.h"

// Per pixel, the share of time it was lit: 0 never ... 255 always.
extern uint8_t LcdShades[LCD_WIDTH * LCD_HEIGHT];
// Per row of LcdShades: changed since the display last drew it.
extern uint8_t LcdShadeRowsChanged[LCD_HEIGHT];

// Forgets the address history (at LCD set-up).
void reset_lcd_grey();
// The LCD address became `offset` (from the start of RAM), now.
void note_lcd_address(uint32_t offset);
// A snapshot was taken: sixteen ticks went by.
void advance_lcd_clock();
// At a composed image, given the snapshot counts of LcdPixels (0-3): true
// when the address moved during the three snapshots or keeps repeating, and
// LcdShades then holds the picture; false for a still address, which is
// drawn from LcdPixels as it always was.
bool compose_grey(const uint8_t* counts);
