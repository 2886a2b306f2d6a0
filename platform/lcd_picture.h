// The calculator's LCD drawn on the screen from its pixel bytes, in the four
// render modes: nearest-neighbour, each screen pixel taken from the LCD pixel
// SDL_SoftStretch would take, straight into the screen's memory.
#pragma once
#include <cstdint>

#include "platform/screen.h"

constexpr int LCD_PICTURE_WIDTH = 240;
constexpr int LCD_PICTURE_HEIGHT = 128;

struct LcdPlacement {
  int x, y, w, h;
  bool clear;  // the screen around the picture is the background colour
};
// Render modes 0 "normal", 1 "width", 2 "x125", 3 "max"; null for any other.
const LcdPlacement* lcd_placement(int mode);

// Draws the LCD pixels (240x128 bytes, lit when not 0) in a render mode.
// Only the LCD rows flagged in rows_changed (128 flags) are drawn, unless
// `whole` asks for every row and the border around the picture; the flags of
// the rows drawn are cleared. Returns the screen rows written.
RowBand draw_lcd_picture(const uint8_t* pixels, uint8_t* rows_changed, int mode, bool whole, Colour lit,
                         Colour unlit);

// The picture's two colours, made with map_rgb once the screen is open.
extern Colour lcd_background_colour;
extern Colour lcd_pixel_colour;
// Sets them: the calculator's pale blue background and black pixels.
void set_lcd_colours();
// The screen in the background colour, presented twice, as the emulation
// picture starts from.
void clear_to_emulation_background();

// Draws grey shades (240x128 bytes, 0 unlit ... 255 lit) the same way, each
// pixel that share of the way from the unlit colour to the lit one.
RowBand draw_lcd_shades(const uint8_t* shades, uint8_t* rows_changed, int mode, bool whole, Colour lit,
                        Colour unlit);
