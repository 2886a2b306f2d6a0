#include "platform/screenshot.h"

#include <SDL/SDL.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "files/data_directory.h"
#include "files/data_file.h"
#include "platform/screen.h"

int32_t screenshot_counter = 0;
int32_t screenshot_countdown = 0;

namespace {

// libpng's errors come back here instead of ending the program.
void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

png_byte row_buffer[SCREEN_WIDTH * 3];

}  // namespace

void take_screenshot() {
  char relative[32];
  std::snprintf(relative, sizeof relative, "scr/screenshot_%d.png", screenshot_counter);
  if (++screenshot_counter > 9) screenshot_counter = 0;
  char path[PATH_CAPACITY];
  // A cut-off name would be some other file.
  if (!data_path(path, relative)) return;
  write_png_screenshot(path);
}

int write_png_screenshot(const char* path) {
  if (!ScreenSurface) return 1;
  // A FIFO or a device under the name is refused, never waited for.
  FILE* file = fopen_regular_for_writing(path);
  if (!file) return 1;

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (!png) {
    std::fclose(file);
    return 1;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    return 1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return 1;
  }

  png_init_io(png, file);
  png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);

  const SDL_PixelFormat* f = ScreenSurface->format;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    const Colour* row = pixel_at(0, y);
    png_byte* out = row_buffer;
    for (int x = 0; x < SCREEN_WIDTH; ++x) {
      uint32_t p = row[x];
      *out++ = static_cast<png_byte>(((p & f->Rmask) >> f->Rshift) << 3);
      *out++ = static_cast<png_byte>(((p & f->Gmask) >> f->Gshift) << 2);
      *out++ = static_cast<png_byte>(((p & f->Bmask) >> f->Bshift) << 3);
    }
    png_write_row(png, row_buffer);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);

  bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0) failed = true;
  return failed ? 1 : 0;
}
