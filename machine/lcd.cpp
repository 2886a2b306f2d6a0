#include "machine/lcd.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <cstring>

#include "host/screen.h"
#include "host/screenshot.h"
#include "host/settings.h"
#include "input/dispatch.h"
#include "input/onscreen_keyboard.h"
#include "machine/memory.h"

alignas(8) uint8_t LcdPixels[LCD_WIDTH * LCD_HEIGHT];
uint16_t lcd_background_colour;
uint16_t lcd_pixel_colour;
int32_t fps_value;
int32_t screenshot_countdown;

namespace {

constexpr int BLEND_FRAMES = 2;

// Entry b: eight pixel bytes, byte i holding bit 7 - i of b, so that one
// LCD byte becomes eight pixels in a single load and store.
uint64_t expansion[256];

uint32_t lcd_offset;  // of the block from the start of RAM
int blend_count;
int32_t fps_count;
uint32_t fps_next_update;

struct RenderMode {
  int x, y, w, h;
  bool clear;
};
constexpr RenderMode render_modes[4] = {
    {80, 56, 240, 128, true},
    {0, 13, 400, 214, true},
    {50, 40, 300, 160, true},
    {0, 0, 400, 240, false},
};

void take_snapshot() {
  if (!ram_buffer || ram_size == 0) return;
  uint8_t wrapped[LCD_BLOCK_BYTES];
  const uint8_t* block = ram_buffer + lcd_offset;
  if (lcd_offset + LCD_BLOCK_BYTES > ram_size) {
    for (uint32_t k = 0; k < LCD_BLOCK_BYTES; ++k) wrapped[k] = ram_buffer[(lcd_offset + k) % ram_size];
    block = wrapped;
  }
  uint8_t* out = LcdPixels;
  if (blend_count == 0) {
    for (int k = 0; k < LCD_BLOCK_BYTES; ++k, out += 8) std::memcpy(out, &expansion[block[k]], 8);
  } else {
    // Values stay at most 3, so the eight byte-wise sums never carry.
    for (int k = 0; k < LCD_BLOCK_BYTES; ++k, out += 8) {
      uint64_t sum;
      std::memcpy(&sum, out, 8);
      sum += expansion[block[k]];
      std::memcpy(out, &sum, 8);
    }
  }
}

void write_pixels(uint8_t* base, int pitch) {
  const uint8_t* in = LcdPixels;
  for (int y = 0; y < LCD_HEIGHT; ++y) {
    uint16_t* row = reinterpret_cast<uint16_t*>(base + y * pitch);
    for (int x = 0; x < LCD_WIDTH; ++x) row[x] = *in++ ? lcd_pixel_colour : lcd_background_colour;
  }
}

void draw_picture() {
  int mode = settings.ti92_render_mode;
  if (mode < 0 || mode > 3 || !ScreenSurface) return;
  const RenderMode& m = render_modes[mode];
  if (m.clear) fill_screen(lcd_background_colour);
  if (mode == 0) {
    write_pixels(reinterpret_cast<uint8_t*>(pixel_at(m.x, m.y)), ScreenSurface->pitch);
    return;
  }
  if (!LcdSurface) return;
  write_pixels(static_cast<uint8_t*>(LcdSurface->pixels), LcdSurface->pitch);
  SDL_Rect source = {0, 0, LCD_WIDTH, LCD_HEIGHT};
  SDL_Rect target = {static_cast<Sint16>(m.x), static_cast<Sint16>(m.y), static_cast<Uint16>(m.w),
                     static_cast<Uint16>(m.h)};
  SDL_SoftStretch(LcdSurface, &source, ScreenSurface, &target);
}

void draw_and_present() {
  draw_picture();
  if (keyboard_active) {
    set_keyboard_offset(-85, -55);
    draw_keyboard(true);
  }
  if (settings.ti92_view_fps) {
    char text[16];
    std::snprintf(text, sizeof text, "%3d", fps_value);
    draw_text_opaque(0, 0, text, lcd_pixel_colour, lcd_background_colour);
  }
  present_screen();
  if (screenshot_countdown != 0 && --screenshot_countdown == 0) take_screenshot();
}

}  // namespace

void setup_lcd() {
  for (int b = 0; b < 256; ++b) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (b >> (7 - i)) & 1;
    std::memcpy(&expansion[b], bytes, 8);
  }
  release_all_keys();
  std::memset(LcdPixels, 0, sizeof LcdPixels);
  blend_count = 0;
  lcd_background_colour = map_rgb(181, 211, 242);
  lcd_pixel_colour = map_rgb(0, 0, 0);
}

void set_lcd_source(uint8_t* source) {
  if (!ram_buffer || ram_size == 0) {
    lcd_offset = 0;
    return;
  }
  uintptr_t distance = reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(ram_buffer);
  lcd_offset = static_cast<uint32_t>(distance % ram_size);
}

void lcd_refresh() {
  take_snapshot();
  if (blend_count++ < BLEND_FRAMES) return;

  if (settings.frame_skip_countdown > 0) {
    if (settings.hhc_skip_max_frame != 0) --settings.frame_skip_countdown;
  } else {
    settings.frame_skip_countdown = settings.hhc_skip_max_frame;
    draw_and_present();
  }

  if (settings.ti92_view_fps) {
    ++fps_count;
    uint32_t now = SDL_GetTicks();
    if (now > fps_next_update) {
      fps_next_update = now + 1000;
      fps_value = fps_count;
      fps_count = 0;
    }
  }
  blend_count = 0;
}
