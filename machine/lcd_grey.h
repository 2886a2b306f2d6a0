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
// What a composed image is made from.
enum class GreyImage {
  Still,      // the address stood still: LcdPixels, drawn as it always was
  Snapshots,  // it moved, with no period: shade_snapshots, a third each
  Period,     // it repeats: LcdShades already holds the period's shares
};
GreyImage compose_grey();
// LcdShades from the snapshot counts of LcdPixels (0-3).
void shade_snapshots(const uint8_t* counts);
