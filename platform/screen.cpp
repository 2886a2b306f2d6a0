#include "platform/screen.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <cstdlib>

#include "files/data_file.h"
#include "platform/buttons.h"
#include "platform/font_6x10.h"
#include "platform/signals.h"

SDL_Surface* ScreenSurface = nullptr;
SDL_Surface* LcdSurface = nullptr;
SDL_Surface* BackgroundImage = nullptr;
bool ScreenMarked = true;
int ScreenScale = 0;
uint32_t ScreenPresents = 0;
Font font = {font_6x10_glyphs, FONT_6X10_WIDTH, FONT_6X10_HEIGHT};

namespace {

SDL_Surface* menu_image = nullptr;
SDL_Surface* help_image = nullptr;
SDL_Surface* splash_image = nullptr;
// The video surface: ScreenSurface itself at scale 1, else a window
// ScreenScale times larger that the presents fill from it.
SDL_Surface* window_surface = nullptr;
int scale = 1;
// Where the picture starts in the window: 0 in a window, centred in full
// screen; and whether the window shows the separate ScreenSurface.
int offset_x = 0, offset_y = 0;
bool separate_screen = false;
bool full_screen = false;
// The desktop's size before the window was opened; 0 when unknown.
int display_w = 0, display_h = 0;

inline Colour* row_at(int y) {
  return reinterpret_cast<Colour*>(static_cast<uint8_t*>(ScreenSurface->pixels) + y * ScreenSurface->pitch);
}

inline bool on_screen(int x, int y) { return x >= 0 && y >= 0 && x < SCREEN_WIDTH && y < SCREEN_HEIGHT; }

// The colour of the background picture at a screen position, in the screen's
// format; black without a picture or outside it. Read through the picture's
// own format, so paletted or 32-bit pictures give their true colours.
Colour background_colour_at(int x, int y) {
  SDL_Surface* image = BackgroundImage;
  if (!image || x < 0 || y < 0 || x >= image->w || y >= image->h) return 0;
  const uint8_t* p = static_cast<const uint8_t*>(image->pixels) + y * image->pitch + x * image->format->BytesPerPixel;
  Uint32 value;
  switch (image->format->BytesPerPixel) {
    case 1: value = p[0]; break;
    case 2: value = *reinterpret_cast<const Uint16*>(p); break;
    case 3:
#if SDL_BYTEORDER == SDL_BIG_ENDIAN
      value = static_cast<Uint32>(p[0]) << 16 | static_cast<Uint32>(p[1]) << 8 | p[2];
#else
      value = static_cast<Uint32>(p[2]) << 16 | static_cast<Uint32>(p[1]) << 8 | p[0];
#endif
      break;
    default: value = *reinterpret_cast<const Uint32*>(p); break;
  }
  Uint8 r, g, b;
  SDL_GetRGB(value, image->format, &r, &g, &b);
  return map_rgb(r, g, b);
}

enum class TextMode { OverBackground, Opaque, ForegroundOnly };

// The background picture as the screen's own pixels, when it is stored in
// the screen's format (as the program keeps its pictures): then a pixel of
// it is read directly, not converted.
const SDL_Surface* background_in_screen_format() {
  const SDL_Surface* image = BackgroundImage;
  if (!image || !ScreenSurface) return nullptr;
  const SDL_PixelFormat* a = image->format;
  const SDL_PixelFormat* b = ScreenSurface->format;
  if (a->BytesPerPixel != sizeof(Colour) || a->BytesPerPixel != b->BytesPerPixel || a->Rmask != b->Rmask ||
      a->Gmask != b->Gmask || a->Bmask != b->Bmask || a->palette || (image->flags & SDL_SRCCOLORKEY))
    return nullptr;
  return image;
}

const Colour* picture_row(const SDL_Surface* image, int y) {
  return reinterpret_cast<const Colour*>(static_cast<const uint8_t*>(image->pixels) + y * image->pitch);
}

void layout_text(int x, int y, const char* text, Colour foreground, Colour background, TextMode mode) {
  if (!ScreenSurface || !text) return;
  ScreenMarked = true;
  const SDL_Surface* plain_background = mode == TextMode::OverBackground ? background_in_screen_format() : nullptr;
  const uint8_t* s = reinterpret_cast<const uint8_t*>(text);
  const int line_start = x;
  while (*s) {
    int glyph = *s;
    if ((*s == 0xC2 || *s == 0xC3) && s[1] != 0) {
      glyph = latin1_from_utf8_pair(s[0], s[1]);
      ++s;
    } else if (s[0] == 0xE2 && s[1] == 0x80 && s[2] == 0xA6) {
      // "…", where a name is shortened: the font's cell 133 (its place in
      // the Windows code page), which ISO 8859-1 leaves empty.
      glyph = FONT_ELLIPSIS_GLYPH;
      s += 2;
    }
    ++s;

    const uint8_t* rows = font.glyphs + glyph * font.height;
    const bool inside = x >= 0 && y >= 0 && x + font.width <= SCREEN_WIDTH && y + font.height <= SCREEN_HEIGHT;
    if (inside && (mode != TextMode::OverBackground ||
                   (plain_background && x + font.width <= plain_background->w &&
                    y + font.height <= plain_background->h))) {
      // The whole glyph on the screen (and on its picture): no clipping.
      for (int j = 0; j < font.height; ++j) {
        Colour* out = row_at(y + j) + x;
        const Colour* behind = plain_background ? picture_row(plain_background, y + j) + x : nullptr;
        const uint32_t bits = rows[j];
        for (int k = 0; k < font.width; ++k) {
          if ((bits >> (font.width - 1 - k)) & 1) out[k] = foreground;
          else if (mode == TextMode::Opaque) out[k] = background;
          else if (behind) out[k] = behind[k];
        }
      }
    } else {
      for (int j = 0; j < font.height; ++j) {
        int py = y + j;
        if (py < 0 || py >= SCREEN_HEIGHT) continue;
        Colour* row = row_at(py);
        for (int k = 0; k < font.width; ++k) {
          int px = x + k;
          if (px < 0 || px >= SCREEN_WIDTH) continue;
          bool set = (rows[j] >> (font.width - 1 - k)) & 1;
          if (set) {
            row[px] = foreground;
          } else if (mode == TextMode::Opaque) {
            row[px] = background;
          } else if (plain_background) {
            row[px] = px < plain_background->w && py < plain_background->h ? picture_row(plain_background, py)[px] : 0;
          } else if (mode == TextMode::OverBackground) {
            row[px] = background_colour_at(px, py);
          }
        }
      }
    }

    x += font.width;
    if (x >= SCREEN_WIDTH - font.width) {
      x = line_start;
      y += font.height;
    }
    // The limit follows the glyph width, as it always has; clipping keeps
    // the last line on the screen.
    if (y >= SCREEN_HEIGHT - font.width) break;
  }
}

void show_whole(SDL_Surface* image) {
  BackgroundImage = image;
  ScreenMarked = true;
  if (ScreenSurface && image) SDL_UpperBlit(image, nullptr, ScreenSurface, nullptr);
}

namespace {

// IMG_Load opens by name and would wait for ever on a FIFO put in a
// picture's place; what is not a regular file is refused first.
SDL_Surface* read_picture(const char* path) {
  const char* reason = nullptr;
  int fd = open_regular_file(path, &reason);
  if (fd < 0) {
    SDL_SetError("%s: %s", path, reason);
    return nullptr;
  }
  close(fd);
  return IMG_Load(path);
}

}  // namespace

SDL_Surface* load_picture(const char* path) {
  SDL_Surface* image = read_picture(path);
  if (!image) {
    std::fprintf(stderr, "**Error: Cant find \"%s\"!\n", path);
    shutdown_and_exit(1);
  }
  // In the screen's format, so that showing it is a plain copy rather than
  // a conversion of every pixel at every redraw.
  // A picture with an alpha channel keeps it, so that it is still blended.
  if (ScreenSurface) {
    const bool with_alpha = image->flags & SDL_SRCALPHA;
    if (SDL_Surface* converted = with_alpha ? SDL_DisplayFormatAlpha(image) : SDL_DisplayFormat(image)) {
      SDL_FreeSurface(image);
      image = converted;
    }
  }
  return image;
}

// Left to itself, SDL falls back on drawing into the text terminal (caca,
// aalib) when there is no display, and that takes the user's terminal over
// (alternate screen, title, escape codes) before it could be refused; nobody
// can use the calculator that way. So unless a driver is named, only the
// drivers with a screen are tried.
bool open_video() {
  if (std::getenv("SDL_VIDEODRIVER")) return SDL_InitSubSystem(SDL_INIT_VIDEO) >= 0;
  for (const char* driver : {"x11", "fbcon", "directfb"}) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    bool opened = SDL_InitSubSystem(SDL_INIT_VIDEO) >= 0;
    unsetenv("SDL_VIDEODRIVER");
    if (opened) return true;
  }
  SDL_SetError("no display: no X server, no framebuffer console");
  return false;
}

// --scale, or in a desktop window the largest of 1 to 3 that fits the
// display; the console and the dummy driver stay at 1 unless asked.
int window_scale() {
#ifdef POCKET92_HANDHELD
  return 1;
#else
  if (!keys_by_symbol() || display_w <= 0 || display_h <= 0) return ScreenScale >= 1 ? ScreenScale : 1;
  if (ScreenScale < 1) return fitting_window_scale(display_w, display_h);
  // Asked for more than the display holds: the most it holds.
  int fits = 1;
  while (SCREEN_WIDTH * (fits + 1) <= display_w - 32 && SCREEN_HEIGHT * (fits + 1) <= display_h - 96) ++fits;
  if (ScreenScale > fits) {
    std::fprintf(stderr, "pocket92: --scale %d does not fit the display (%dx%d); using %d.\n", ScreenScale, display_w,
                 display_h, fits);
    return fits;
  }
  return ScreenScale;
#endif
}

}  // namespace

int fitting_window_scale(int display_width, int display_height) {
  // Room for the window's frame and the desktop's panels.
  int s = 3;
  while (s > 1 && (SCREEN_WIDTH * s > display_width - 32 || SCREEN_HEIGHT * s > display_height - 96)) --s;
  return s;
}

namespace {

// Each pixel of the band as a square of scale x scale in the window.
void show_scaled(RowBand band) {
  const int w = SCREEN_WIDTH * scale;
  for (int y = band.first; y <= band.last; ++y) {
    const Colour* in = row_at(y);
    Colour* out = reinterpret_cast<Colour*>(static_cast<uint8_t*>(window_surface->pixels) +
                                            (offset_y + y * scale) * window_surface->pitch) +
                  offset_x;
    for (int x = 0; x < SCREEN_WIDTH; ++x)
      for (int k = 0; k < scale; ++k) out[x * scale + k] = in[x];
    for (int k = 1; k < scale; ++k)
      std::memcpy(reinterpret_cast<uint8_t*>(out) + k * window_surface->pitch, out, w * sizeof(Colour));
  }
  SDL_UpdateRect(window_surface, offset_x, offset_y + band.first * scale, w, (band.last - band.first + 1) * scale);
}

}  // namespace

void init_screen() {
  bool ok = SDL_Init(SDL_INIT_JOYSTICK) >= 0 && open_video();
  if (ok) {
    // SDL turns SIGINT and SIGTERM into quit events of its own; ours save
    // the calculator first, as closing the window does.
    install_end_signals();
    // Joystick events are enabled only so that SDL keeps the device open;
    // the buttons arrive as keyboard events.
    SDL_JoystickEventState(SDL_ENABLE);
    if (SDL_NumJoysticks() > 0) SDL_JoystickOpen(0);
  }
  font = {font_6x10_glyphs, FONT_6X10_WIDTH, FONT_6X10_HEIGHT};
  if (ok) {
    SDL_WM_SetCaption("pocket92", "pocket92");
    // Asked before the first mode is set, SDL gives the desktop's size.
    if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) {
      display_w = info->current_w;
      display_h = info->current_h;
    }
    scale = window_scale();
    window_surface = SDL_SetVideoMode(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, 16, 0);
    ok = window_surface != nullptr;
    // A desktop window may change its scale (full screen): the screen the
    // program draws on stays one surface throughout.
    separate_screen = scale > 1 || keys_by_symbol();
    if (ok && !separate_screen) {
      ScreenSurface = window_surface;
    } else if (ok) {
      const SDL_PixelFormat* f = window_surface->format;
      ScreenSurface = SDL_CreateRGBSurface(SDL_SWSURFACE, SCREEN_WIDTH, SCREEN_HEIGHT, 16, f->Rmask, f->Gmask,
                                           f->Bmask, 0);
      ok = ScreenSurface != nullptr;
    }
  }
  if (ok) {
    const SDL_PixelFormat* f = ScreenSurface->format;
    LcdSurface = SDL_CreateRGBSurface(SDL_SWSURFACE, 240, 128, f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, 0);
    ok = LcdSurface != nullptr;
  }
  if (!ok) {
    // SDL first gives back what it opened, so that the message comes last.
    char reason[256];
    std::snprintf(reason, sizeof reason, "%s", SDL_GetError());
    ScreenSurface = nullptr;
    SDL_Quit();
    std::fprintf(stderr, "**Error: Could not open the screen (%s).\n", reason);
    std::fprintf(stderr, "Without a display, start the program with --headless.\n");
    shutdown_and_exit(1);
  }

  menu_image = load_picture("./menu.png");
  help_image = load_picture("./help.png");
  splash_image = load_picture("./splash.png");

  fill_and_present_twice(map_rgb(0, 0, 0));
  SDL_ShowCursor(SDL_DISABLE);
}

void shutdown_and_exit(int code) {
  SDL_Quit();
  std::exit(code);
}

Colour map_rgb(int red, int green, int blue) {
  if (!ScreenSurface) return 0;
  return static_cast<Colour>(SDL_MapRGB(ScreenSurface->format, static_cast<Uint8>(red), static_cast<Uint8>(green),
                                        static_cast<Uint8>(blue)));
}

void present_screen() {
  ScreenMarked = true;
  if (!ScreenSurface) return;
  ++ScreenPresents;
  if (separate_screen) {
    show_scaled({0, SCREEN_HEIGHT - 1});
    return;
  }
  SDL_Flip(ScreenSurface);
}

void present_rows(RowBand band) {
  if (!ScreenSurface || band.empty()) return;
  if (band.first < 0) band.first = 0;
  if (band.last >= SCREEN_HEIGHT) band.last = SCREEN_HEIGHT - 1;
  ++ScreenPresents;
  if (separate_screen) {
    show_scaled(band);
    return;
  }
  // A double-buffered screen can only be flipped whole.
  if (ScreenSurface->flags & SDL_DOUBLEBUF)
    SDL_Flip(ScreenSurface);
  else
    SDL_UpdateRect(ScreenSurface, 0, band.first, SCREEN_WIDTH, band.last - band.first + 1);
}

void toggle_full_screen() {
  if (!window_surface || !separate_screen) {
    if (window_surface) SDL_WM_ToggleFullScreen(window_surface);
    ScreenMarked = true;
    return;
  }
  // Full screen: the display's own size, the largest whole scale that
  // fits, centred on black. Back: the window as it was opened.
  bool going_full = !full_screen && display_w >= SCREEN_WIDTH && display_h >= SCREEN_HEIGHT;
  int new_scale = going_full ? std::min(display_w / SCREEN_WIDTH, display_h / SCREEN_HEIGHT) : window_scale();
  int w = going_full ? display_w : SCREEN_WIDTH * new_scale, h = going_full ? display_h : SCREEN_HEIGHT * new_scale;
  SDL_Surface* surface = SDL_SetVideoMode(w, h, 16, going_full ? SDL_FULLSCREEN : 0);
  if (!surface) {
    // The mode is not to be had: the window as it was.
    surface = SDL_SetVideoMode(SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, 16, full_screen ? SDL_FULLSCREEN : 0);
    if (!surface) shutdown_and_exit(1);
    window_surface = surface;
    ScreenMarked = true;
    return;
  }
  window_surface = surface;
  full_screen = going_full;
  scale = new_scale;
  offset_x = (w - SCREEN_WIDTH * scale) / 2;
  offset_y = (h - SCREEN_HEIGHT * scale) / 2;
  SDL_FillRect(window_surface, nullptr, 0);
  SDL_Flip(window_surface);
  ScreenMarked = true;
  present_screen();
}

void fill_screen(Colour colour) {
  if (!ScreenSurface) return;
  ScreenMarked = true;
  for (int y = 0; y < SCREEN_HEIGHT; ++y) {
    Colour* row = row_at(y);
    for (int x = 0; x < SCREEN_WIDTH; ++x) row[x] = colour;
  }
}

// The caller writes through the pointer.
Colour* pixel_at(int x, int y) {
  ScreenMarked = true;
  return row_at(y) + x;
}

namespace {

// The (w + 1) x (h + 1) area from (x, y), cut to the screen. The last column
// and row are kept wide so that huge sizes cannot wrap around.
struct Area {
  long long x_last, y_last;
  int x0, y0, x1, y1;
};

bool clip_area(int x, int y, int w, int h, Area* area) {
  if (!ScreenSurface || w < 0 || h < 0) return false;
  ScreenMarked = true;
  area->x_last = static_cast<long long>(x) + w;
  area->y_last = static_cast<long long>(y) + h;
  area->x0 = x < 0 ? 0 : x;
  area->y0 = y < 0 ? 0 : y;
  area->x1 = area->x_last >= SCREEN_WIDTH ? SCREEN_WIDTH - 1 : static_cast<int>(area->x_last);
  area->y1 = area->y_last >= SCREEN_HEIGHT ? SCREEN_HEIGHT - 1 : static_cast<int>(area->y_last);
  return true;
}

}  // namespace

void fill_rect(int x, int y, int w, int h, Colour colour, int mode) {
  Area a;
  if (!clip_area(x, y, w, h, &a)) return;
  for (int j = a.y0; j <= a.y1; ++j) {
    Colour* row = row_at(j);
    bool edge_row = j == y || j == a.y_last;
    for (int i = a.x0; i <= a.x1; ++i) {
      if (mode == 1) {
        if (edge_row && (i == x || i == a.x_last)) continue;
        row[i] ^= colour;
      } else {
        row[i] = colour;
      }
    }
  }
}

void restore_rect(int x, int y, int w, int h) {
  Area a;
  if (!clip_area(x, y, w, h, &a)) return;
  for (int j = a.y0; j <= a.y1; ++j) {
    Colour* row = row_at(j);
    for (int i = a.x0; i <= a.x1; ++i) row[i] = background_colour_at(i, j);
  }
}

void draw_glyph(int x, int y, Colour foreground, Colour background, int glyph, int draw_foreground,
                int draw_background) {
  if (!ScreenSurface) return;
  ScreenMarked = true;
  const uint8_t* rows = font.glyphs + (glyph & 0xFF) * font.height;
  for (int j = 0; j < font.height; ++j) {
    for (int k = 0; k < font.width; ++k) {
      if (!on_screen(x + k, y + j)) continue;
      bool set = (rows[j] >> (font.width - 1 - k)) & 1;
      if (set && draw_foreground)
        row_at(y + j)[x + k] = foreground;
      else if (!set && draw_background)
        row_at(y + j)[x + k] = background;
    }
  }
}

void draw_text(int x, int y, const char* text, Colour colour) {
  layout_text(x, y, text, colour, 0, TextMode::OverBackground);
}

void draw_text_opaque(int x, int y, const char* text, Colour foreground, Colour background) {
  layout_text(x, y, text, foreground, background, TextMode::Opaque);
}

uint8_t latin1_from_utf8_pair(uint8_t lead, uint8_t next) {
  if (lead == 0xC2) return next;
  if (lead == 0xC3) return next | 0x40;
  return 0;
}

char ScreenNotice[64];
int ScreenNoticePeriods = 0;

void post_screen_notice(const char* text) {
  std::snprintf(ScreenNotice, sizeof ScreenNotice, "%s", text);
  ScreenNoticePeriods = SCREEN_NOTICE_PERIODS;
}

void set_window_title(const char* title) {
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_WM_SetCaption(title, "pocket92");
}

void show_menu_background() { show_whole(menu_image); }

void show_help_background() { show_whole(help_image); }

void fill_and_present_twice(Colour colour) {
  for (int i = 0; i < 2; ++i) {
    fill_screen(colour);
    present_screen();
  }
}

void draw_splash(const char* version) {
  Colour grey = map_rgb(160, 160, 160);
  // Twice: both buffers of a double-buffered screen.
  for (int i = 0; i < 2; ++i) {
    show_whole(splash_image);
    layout_text(180, 224, version, grey, 0, TextMode::ForegroundOnly);
    present_screen();
  }
}

SDL_Surface* load_image(const char* path) {
  SDL_Surface* image = read_picture(path);
  if (!image || !ScreenSurface) return image;
  // Converted once here rather than on every copy.
  const bool with_alpha = image->flags & SDL_SRCALPHA;
  SDL_Surface* converted = with_alpha ? SDL_DisplayFormatAlpha(image) : SDL_DisplayFormat(image);
  if (!converted) return image;
  SDL_FreeSurface(image);
  // Run-length coded, a copy skips the see-through runs and copies the
  // opaque ones instead of blending every pixel.
  if (with_alpha) SDL_SetAlpha(converted, SDL_SRCALPHA | SDL_RLEACCEL, SDL_ALPHA_OPAQUE);
  return converted;
}

void free_image(SDL_Surface* image) {
  if (image) SDL_FreeSurface(image);
}

void draw_image(SDL_Surface* image, int sx, int sy, int w, int h, SDL_Surface* target, int x, int y) {
  if (!image || !target) return;
  if (target == ScreenSurface) ScreenMarked = true;
  SDL_Rect source = {static_cast<Sint16>(sx), static_cast<Sint16>(sy), static_cast<Uint16>(w ? w : image->w),
                     static_cast<Uint16>(w ? h : image->h)};
  SDL_Rect place = {static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
  SDL_UpperBlit(image, &source, target, &place);
}

int surface_width(const SDL_Surface* surface) { return surface ? surface->w : 0; }
int surface_height(const SDL_Surface* surface) { return surface ? surface->h : 0; }
