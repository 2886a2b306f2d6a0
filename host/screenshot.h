// PNG pictures of the screen, scr/screenshot_0.png to scr/screenshot_9.png.
#pragma once
#include <cstdint>

// The number the next screenshot gets (0-9); every run starts at 0.
extern int32_t screenshot_counter;

// 0 when the picture was written; 1 (the reason on standard error, the
// number kept for the next try) when it was not.
int take_screenshot();
// 0 when the file was written whole, 1 on any failure, *reason (when given)
// then saying why. The picture replaces an old one only once complete.
int write_png_screenshot(const char* path, const char** reason = nullptr);
