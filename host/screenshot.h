// PNG pictures of the screen, scr/screenshot_0.png to scr/screenshot_9.png.
#pragma once
#include <cstdint>

// The number the next screenshot gets (0-9); every run starts at 0.
extern int32_t screenshot_counter;

void take_screenshot();
// 0 when the file was written whole, 1 on any failure (nothing is shown).
int write_png_screenshot(const char* path);
