// The 400x240 screen, the LCD surface, the pictures and the font.
#pragma once
#include <cstdint>

struct SDL_Surface;

constexpr int SCREEN_WIDTH = 400;
constexpr int SCREEN_HEIGHT = 240;

// Pixels are 16-bit values in the screen's 5-6-5 format, made with map_rgb.
using Colour = uint16_t;

extern SDL_Surface* ScreenSurface;
extern SDL_Surface* LcdSurface;
// The picture last copied whole to the screen; glyph and rectangle
// backgrounds are taken from it. Null until the splash is shown.
extern SDL_Surface* BackgroundImage;

struct Font {
  const uint8_t* glyphs;  // height bytes per glyph, bit (width - 1 - k) is column k
  int width;
  int height;
};
extern Font font;

// Opens the window (or the console's screen) and loads its three pictures,
// then blanks it; ends start-up with a message and exit code 1 if the screen
// or a picture cannot be had.
void init_screen();
[[noreturn]] void shutdown_and_exit(int code);

// Raised by every drawing primitive and by present_screen: the screen may
// show something other than the LCD display's last picture, which is then
// drawn whole again. The LCD display lowers it when it shows its own.
extern bool ScreenMarked;
// Frames presented since start (present_screen and present_rows).
extern uint32_t ScreenPresents;

// Screen rows first..last; empty when last < first.
struct RowBand {
  int first = 0, last = -1;
  bool empty() const { return last < first; }
};

// --scale: the window shows each screen pixel as a square this wide; 0
// lets init_screen choose (the largest up to 3 that fits a desktop, else 1).
// ScreenSurface stays 400x240 whatever the scale.
extern int ScreenScale;
// The scale a desktop window takes without --scale on a display of that
// size: the largest of 1 to 3 that leaves room for the window's frame and
// the desktop's panels.
int fitting_window_scale(int display_width, int display_height);
// Full screen on and off, where the video driver can.
void toggle_full_screen();

Colour map_rgb(int red, int green, int blue);
void present_screen();
// Shows the rows of the band and leaves the mark alone: the LCD display's
// way of presenting what it drew itself.
void present_rows(RowBand band);
void fill_screen(Colour colour);
// Fills the screen with colour and presents it, twice: both buffers of a
// double-buffered screen then show it.
void fill_and_present_twice(Colour colour);
// The pixel (x, y) of the screen's memory; the caller keeps it on the screen.
Colour* pixel_at(int x, int y);

// The drawing operations clip to the screen. Rectangles cover the columns
// x..x+w and the rows y..y+h. Mode 1 inverts with the colour and leaves the
// four corner pixels alone; any other mode fills.
void fill_rect(int x, int y, int w, int h, Colour colour, int mode);
void restore_rect(int x, int y, int w, int h);
void draw_glyph(int x, int y, Colour foreground, Colour background, int glyph, int draw_foreground,
                int draw_background);
// Text wraps back to x before column 394 and stops at row 234; the UTF-8
// pairs C2 xx and C3 xx become one Latin-1 glyph.
void draw_text(int x, int y, const char* text, Colour colour);
void draw_text_opaque(int x, int y, const char* text, Colour foreground, Colour background);
uint8_t latin1_from_utf8_pair(uint8_t lead, uint8_t next);

// Pictures other than the three full-screen ones (the keyboard's skins).
// Null when the file cannot be read; kept in the screen's own format for
// quick copies once the screen is open.
SDL_Surface* load_image(const char* path);
void free_image(SDL_Surface* image);
// Copies the w x h area at (sx, sy) of the image, the whole image when w is
// 0, to (x, y) of the target, clipped to the target's edges. Pixels the
// image marks transparent leave the target as it was.
void draw_image(SDL_Surface* image, int sx, int sy, int w, int h, SDL_Surface* target, int x, int y);
int surface_width(const SDL_Surface* surface);
int surface_height(const SDL_Surface* surface);

// A short line over the calculator's screen (the layout switched, a
// transfer ended), shown by the LCD frame for ScreenNoticePeriods frame
// periods of the emulation, so that scripted runs show it alike.
constexpr int SCREEN_NOTICE_PERIODS = 128;  // two seconds of the calculator
extern char ScreenNotice[64];
extern int ScreenNoticePeriods;
void post_screen_notice(const char* text);
// The desktop window's title; nothing elsewhere.
void set_window_title(const char* title);

void show_menu_background();
void show_help_background();
// The splash picture with the version in grey, presented twice.
void draw_splash(const char* version);
