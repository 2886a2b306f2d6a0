// PNG pictures of the screen, scr/screenshot_0.png, _1 and on.
#pragma once
#include <cstdint>

// The number the next screenshot gets. Set at start from the pictures in
// scr/; a screenshot never replaces an earlier one.
extern int32_t screenshot_counter;
// One more than the highest N of a scr/screenshot_N.png there, 0 for none.
int next_screenshot_number();
// Shown pictures of the LCD still to go before the screenshot is taken; 0
// when none is due. The main menu sets it, the LCD frame counts it down.
extern int32_t screenshot_countdown;

// 0 when the picture was written; 1 (the reason on standard error, the
// number kept for the next try) when it was not.
int take_screenshot();
// 0 when the file was written whole, 1 on any failure, *reason (when given)
// then saying why.
int write_png_screenshot(const char* path, const char** reason = nullptr);

// Writes a width x height RGB picture (width up to the screen's), row(y,
// out, context) filling each row's 3 * width bytes, top to bottom; 0 on
// success, 1 on any failure (*reason, when given, saying why). Like every
// save, the picture replaces an older one only once it is complete.
using PngRowSource = void (*)(int y, uint8_t* out, const void* context);
int write_png_rgb(const char* path, int width, int height, PngRowSource row, const void* context,
                  const char** reason = nullptr);
