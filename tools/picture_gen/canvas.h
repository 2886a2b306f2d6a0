// A small RGB(A) canvas with the few shapes our pictures need, written out
// as PNG. Shared by the generators of the menu pictures and the skins.
#pragma once
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/font_6x10.h"

// Components are meant to run from 0 to 255 but are plain ints, limited only when write_png stores
// them.
struct Rgb {
  int r, g, b;
};

// Gives a at t = 0 and b at t = 1, rounded to the nearest integer: from 10 to 20 at 0.25 is 12.5,
// which becomes 13.
inline Rgb mix(Rgb a, Rgb b, double t) {
  return {static_cast<int>(std::lround(a.r + (b.r - a.r) * t)), static_cast<int>(std::lround(a.g + (b.g - a.g) * t)),
          static_cast<int>(std::lround(a.b + (b.b - a.b) * t))};
}

// The ten row bytes of a 6x10 glyph, bit 5 the leftmost column.
using GlyphSource = const uint8_t* (*)(uint8_t code);
inline const uint8_t* screen_font_glyph(uint8_t code) { return font_6x10_glyphs + code * FONT_6X10_HEIGHT; }

struct Canvas {
  int w, h;
  std::vector<Rgb> pixels;
  std::vector<uint8_t> alpha;  // 255 opaque; written only by write_png with alpha
  // text asks this function for the rows of each character; assign another one before drawing to
  // add or replace glyphs.
  GlyphSource glyphs = screen_font_glyph;

  Canvas(int width, int height)
      : w(width), h(height), pixels(width * height, Rgb{0, 0, 0}), alpha(width * height, 255) {}

  void blend(int x, int y, Rgb c, double a) {
    // Clipping here lets shapes and text run over the canvas edge without checks of their own.
    if (x < 0 || y < 0 || x >= w || y >= h || a <= 0) return;
    Rgb& p = pixels[y * w + x];
    p = mix(p, c, std::min(a, 1.0));
  }

  void set_alpha(int x, int y, uint8_t a) {
    if (x >= 0 && y >= 0 && x < w && y < h) alpha[y * w + x] = a;
  }

  void vertical_gradient(Rgb top, Rgb bottom) {
    // Dividing by h - 1 makes the last row exactly the bottom colour. The canvas must be at least
    // two rows high.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) pixels[y * w + x] = mix(top, bottom, y / double(h - 1));
  }

  // A filled rectangle with round corners of radius r, edges smoothed.
  void rounded_rect(int x0, int y0, int x1, int y1, double r, Rgb c, double a = 1.0) {
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) {
        // The nearest point of the rectangle shrunk by r on each side; its distance to the pixel
        // is 0 except near the rim. std::clamp needs its limits in order, so the box must span at
        // least 2 * r both ways.
        double cx = std::clamp<double>(x, x0 + r, x1 - r);
        double cy = std::clamp<double>(y, y0 + r, y1 - r);
        double d = std::hypot(x - cx, y - cy);
        // Fades over one pixel around the radius: with r = 10, a distance of 9.5 is full, 10 is
        // half and 10.5 is nothing.
        double coverage = std::clamp(r + 0.5 - d, 0.0, 1.0);
        // Without this, a square-cornered box would get 0.5 everywhere, since d is 0 and r adds
        // nothing.
        if (r <= 0) coverage = 1.0;
        blend(x, y, c, coverage * a);
      }
    }
  }

  void hline(int x0, int x1, int y, Rgb c, double a = 1.0) {
    for (int x = x0; x <= x1; ++x) blend(x, y, c, a);
  }

  // Text in 6x10 glyphs, each pixel drawn as a scale x scale block.
  void text(int x, int y, const std::string& s, Rgb c, int scale = 1) {
    // unsigned char keeps codes from 128 up positive, as glyph lookups need.
    for (unsigned char code : s) {
      const uint8_t* rows = glyphs(code);
      for (int j = 0; j < FONT_6X10_HEIGHT; ++j)
        for (int k = 0; k < FONT_6X10_WIDTH; ++k)
          if ((rows[j] >> (FONT_6X10_WIDTH - 1 - k)) & 1)
            for (int dy = 0; dy < scale; ++dy)
              for (int dx = 0; dx < scale; ++dx) blend(x + k * scale + dx, y + j * scale + dy, c, 1.0);
      x += FONT_6X10_WIDTH * scale;
    }
  }

  void shadowed_text(int x, int y, const std::string& s, Rgb c, Rgb shadow, int scale) {
    // The shadow goes first so that the text covers it. At scale 3 it is shifted by 3 / 2 + 1 = 2
    // pixels.
    text(x + scale / 2 + 1, y + scale / 2 + 1, s, shadow, scale);
    text(x, y, s, c, scale);
  }

  bool write_png(const std::string& path, bool with_alpha = false) const {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this setjmp, which then returns non-zero. The
    // cleanup below therefore serves failures in the later png calls as well as failed creation.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      std::fclose(file);
      return false;
    }
    png_init_io(png, file);
    const int channels = with_alpha ? 4 : 3;
    png_set_IHDR(png, info, w, h, 8, with_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(w * channels);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const Rgb& p = pixels[y * w + x];
        png_byte* out = &row[x * channels];
        out[0] = static_cast<png_byte>(std::clamp(p.r, 0, 255));
        out[1] = static_cast<png_byte>(std::clamp(p.g, 0, 255));
        out[2] = static_cast<png_byte>(std::clamp(p.b, 0, 255));
        if (with_alpha) out[3] = alpha[y * w + x];
      }
      png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what is still buffered, so a full disk may show up only here.
    return std::fclose(file) == 0;
  }
};
