#include "platform/screenshot.h"

#include <SDL/SDL.h>
#include <png.h>

#include <dirent.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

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

int next_screenshot_number() {
  char path[PATH_CAPACITY];
  if (!data_path(path, "scr")) return 0;
  int next = 0;
  DIR* dir = opendir(path);
  if (!dir) return 0;
  while (const dirent* e = readdir(dir)) {
    // screenshot_N.png with N in plain decimal digits, nothing else.
    const char* name = e->d_name;
    if (std::strncmp(name, "screenshot_", 11) != 0) continue;
    const char* p = name + 11;
    long long n = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 12) n = n * 10 + (*p++ - '0'), ++digits;
    if (digits == 0 || std::strcmp(p, ".png") != 0 || n >= INT32_MAX) continue;
    if (n + 1 > next) next = static_cast<int>(n + 1);
  }
  closedir(dir);
  return next;
}

int take_screenshot() {
  // Never over an earlier picture: on from the highest number there, which
  // may have grown since the start (another run, or the user's copies).
  int found = next_screenshot_number();
  if (found > screenshot_counter) screenshot_counter = found;
  const char* reason = "there is no number left";
  char relative[32];
  std::snprintf(relative, sizeof relative, "scr/screenshot_%d.png", screenshot_counter);
  char path[PATH_CAPACITY];
  // A cut-off name would be some other file.
  bool named = screenshot_counter != INT32_MAX && data_path(path, relative);
  if (named) reason = "the path is too long";
  if (!named || write_png_screenshot(path, &reason) != 0) {
    std::fprintf(stderr, "pocket92: cannot save the screenshot %s: %s\n", relative, reason);
    return 1;
  }
  ++screenshot_counter;
  return 0;
}

namespace {

void screen_row(int y, uint8_t* out, const void*) {
  const SDL_PixelFormat* f = ScreenSurface->format;
  const Colour* row = pixel_at(0, y);
  for (int x = 0; x < SCREEN_WIDTH; ++x) {
    uint32_t p = row[x];
    *out++ = static_cast<uint8_t>(((p & f->Rmask) >> f->Rshift) << 3);
    *out++ = static_cast<uint8_t>(((p & f->Gmask) >> f->Gshift) << 2);
    *out++ = static_cast<uint8_t>(((p & f->Bmask) >> f->Bshift) << 3);
  }
}

}  // namespace

int write_png_screenshot(const char* path, const char** reason) {
  if (!ScreenSurface) {
    if (reason) *reason = "there is no screen";
    return 1;
  }
  return write_png_rgb(path, SCREEN_WIDTH, SCREEN_HEIGHT, screen_row, nullptr, reason);
}

namespace {

// The picture, written to the open file; false on any error of libpng or
// of the file.
bool write_png_to(FILE* file, int width, int height, PngRowSource row, const void* context) {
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
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    row(y, row_buffer, context);
    png_write_row(png, row_buffer);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0 && std::ferror(file) == 0;
}

}  // namespace

int write_png_rgb(const char* path, int width, int height, PngRowSource row, const void* context,
                  const char** reason) {
  const char* ignored;
  if (!reason) reason = &ignored;
  if (width <= 0 || width > SCREEN_WIDTH || height <= 0) {
    *reason = "the picture has no size";
    return 1;
  }
  // A temporary file beside it takes the name once it is complete, so a
  // full card never leaves a broken picture in place of the old one. A
  // FIFO or a device under the name is refused, never waited for.
  Replacement replacement;
  errno = 0;
  if (!begin_replacement(&replacement, path)) {
    *reason = replacement.reason ? replacement.reason : std::strerror(errno);
    return 1;
  }
  FILE* file = replacement_stream(&replacement);
  errno = 0;
  bool ok = file && write_png_to(file, width, height, row, context);
  int saved = errno;
  if (file && std::fclose(file) != 0) ok = false;
  if (!ok) *reason = saved ? std::strerror(saved) : "the picture could not be written";
  if (!finish_replacement(&replacement, ok)) {
    if (ok) *reason = std::strerror(errno);
    return 1;
  }
  return 0;
}
