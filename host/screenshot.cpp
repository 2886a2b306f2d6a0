#include "host/screenshot.h"

#include <SDL/SDL.h>
#include <png.h>

#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "host/data_file.h"
#include "host/screen.h"
#include "machine/startup.h"

int32_t screenshot_counter = 0;

namespace {

// libpng's errors come back here instead of ending the program.
void on_png_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_png_warning(png_structp, png_const_charp) {}

png_byte row_buffer[SCREEN_WIDTH * 3];

}  // namespace

int take_screenshot() {
  char path[PATH_CAPACITY];
  int n = std::snprintf(path, sizeof path, "%s/scr/screenshot_%d.png", HomeDir, screenshot_counter);
  // A cut-off name would be some other file.
  const char* reason = "the path is too long";
  if (n < 0 || n >= PATH_CAPACITY || write_png_screenshot(path, &reason) != 0) {
    std::fprintf(stderr, "pocket92: cannot save the screenshot %s: %s\n", path, reason);
    return 1;
  }
  if (++screenshot_counter > 9) screenshot_counter = 0;
  return 0;
}

namespace {

// The picture, written to the open file; false on any error of libpng or
// of the file.
bool write_png_to(FILE* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_png_error, on_png_warning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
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
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace

int write_png_screenshot(const char* path, const char** reason) {
  const char* ignored;
  if (!reason) reason = &ignored;
  if (!ScreenSurface) {
    *reason = "there is no screen";
    return 1;
  }
  // Like every save: a temporary file beside it takes the name once it is
  // complete, so a full card never leaves a broken picture in place of the
  // old one. A FIFO or a device under the name is refused.
  Replacement replacement;
  errno = 0;
  if (!begin_replacement(&replacement, path)) {
    *reason = replacement.reason ? replacement.reason : std::strerror(errno);
    return 1;
  }
  int own = dup(replacement.fd);
  FILE* file = own < 0 ? nullptr : fdopen(own, "wb");
  if (!file && own >= 0) close(own);
  errno = 0;
  bool ok = file && write_png_to(file);
  int saved = errno;
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) *reason = saved ? std::strerror(saved) : "the picture could not be written";
  if (!finish_replacement(&replacement, ok)) {
    if (ok) *reason = std::strerror(errno);
    return 1;
  }
  return 0;
}
