// PNG pictures of the screen, scr/screenshot_0.png to scr/screenshot_9.png.
#pragma once
#include <cstdint>

// The number the next screenshot gets (0-9); every run starts at 0.
extern int32_t screenshot_counter;
// Shown pictures of the LCD still to go before the screenshot is taken; 0
// when none is due. The main menu sets it, the LCD frame counts it down.
extern int32_t screenshot_countdown;

void take_screenshot();
// 0 when the file was written whole, 1 on any failure (nothing is shown).
int write_png_screenshot(const char* path);
