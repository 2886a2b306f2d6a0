// Draws the full-screen pictures of the menus and the splash (400x240 PNG)
// into a folder. Run by the build; every picture is our own.
//
//   picture_gen OUTPUT_DIR
//
// menu.png carries the main menu: labels at x = 50 from y = 15 to 215, the
// slot lines and messages right of x = 160 between y = 15 and 130. help.png
// lies under text everywhere (help viewer, settings, keyboard mapping, file
// browser, editor), so it stays calm and dark throughout. The menu colours
// (0,255,255), (128,128,255), (255,0,0), (144,144,0), (0,255,0) and
// (255,0,128) must read well on both.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/picture_gen/canvas.h"

namespace {

constexpr int W = 400;
constexpr int H = 240;

const Rgb NIGHT_TOP{22, 27, 48};
const Rgb NIGHT_BOTTOM{10, 12, 26};
const Rgb PANEL{34, 41, 74};
const Rgb PANEL_EDGE{58, 70, 118};
const Rgb TITLE{206, 222, 248};
const Rgb SHADOW{4, 6, 14};
const Rgb SUBTITLE{118, 136, 178};
const Rgb LCD_GREEN{181, 211, 242};

// A small calculator: body, LCD and a few rows of keys.
void draw_calculator(Canvas& c, int x, int y, int w, int h, bool title_on_lcd) {
  c.rounded_rect(x + 3, y + 4, x + w + 3, y + h + 4, 12, SHADOW, 0.7);
  c.rounded_rect(x, y, x + w, y + h, 12, Rgb{70, 76, 90});
  c.rounded_rect(x + 2, y + 2, x + w - 2, y + h - 2, 10, Rgb{50, 54, 66});
  int lx0 = x + w / 6, lx1 = x + w - w / 6;
  int ly0 = y + 12, ly1 = y + h * 45 / 100;
  c.rounded_rect(lx0 - 4, ly0 - 4, lx1 + 4, ly1 + 4, 4, Rgb{28, 30, 38});
  c.rounded_rect(lx0, ly0, lx1, ly1, 1, LCD_GREEN);
  if (title_on_lcd) {
    const char* title = "pocket92";
    int scale = 3;
    int tw = static_cast<int>(std::strlen(title)) * 6 * scale;
    c.text((lx0 + lx1 - tw) / 2, ly0 + 8, title, Rgb{16, 18, 24}, scale);
    const char* sub = "TI-92 emulator";
    int sw = static_cast<int>(std::strlen(sub)) * 6;
    c.text((lx0 + lx1 - sw) / 2, ly0 + 8 + 30 + 6, sub, Rgb{40, 48, 64}, 1);
  }
  // Keys: a row of function keys, then the letter block and a cursor pad.
  int ky = ly1 + 12;
  int key_w = 14, key_h = 8, gap = 4;
  int cols = (w - 60) / (key_w + gap);
  int kx0 = x + 16;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < cols; ++col) {
      Rgb colour = row == 0 ? Rgb{96, 110, 150} : Rgb{132, 138, 152};
      if (row > 0 && (col == 0 || col == cols - 1)) colour = Rgb{92, 98, 114};
      int kx = kx0 + col * (key_w + gap);
      int y0 = ky + row * (key_h + gap);
      c.rounded_rect(kx, y0, kx + key_w, y0 + key_h, 2.5, colour);
      c.hline(kx + 2, kx + key_w - 2, y0 + 1, Rgb{255, 255, 255}, 0.12);
    }
  }
  // The round cursor pad at the right.
  int px = x + w - 24, py = ky + 2 * (key_h + gap) - 2;
  c.rounded_rect(px - 14, py - 14, px + 14, py + 14, 14, Rgb{92, 98, 114});
  c.rounded_rect(px - 6, py - 6, px + 6, py + 6, 6, Rgb{60, 64, 78});
}

void draw_menu(Canvas& c) {
  c.vertical_gradient(NIGHT_TOP, NIGHT_BOTTOM);
  // A quiet panel behind the item column.
  c.rounded_rect(40, 8, 156, 222, 8, PANEL_EDGE, 0.45);
  c.rounded_rect(41, 9, 155, 221, 7, Rgb{24, 29, 54});
  // Faint rules in the gaps between the item groups.
  for (int y : {30, 70, 90, 110, 150, 180, 200}) c.hline(48, 148, y, PANEL_EDGE, 0.6);
  // A marker strip at the left edge for each group.
  for (auto [y0, y1] : {std::pair{14, 25}, {34, 65}, {74, 85}, {94, 105}, {114, 145}, {154, 175}, {184, 195}, {204, 215}})
    c.rounded_rect(43, y0, 45, y1, 1, PANEL_EDGE, 0.9);
  // Title card at the bottom right, clear of the slot lines and messages.
  c.rounded_rect(206, 150, 392, 230, 10, PANEL_EDGE, 0.8);
  c.rounded_rect(207, 151, 391, 229, 9, Rgb{26, 32, 60});
  c.shadowed_text(227, 162, "pocket92", TITLE, SHADOW, 3);
  c.text(257, 200, "TI-92 emulator", SUBTITLE, 1);
  // The key hint below it is drawn by the program, in the keys of the
  // layout in use; a picture of a slot's screen takes the card's inside
  // (the program clears it in the colour above).
}

void draw_help(Canvas& c) {
  c.vertical_gradient(Rgb{18, 22, 40}, Rgb{9, 11, 24});
  // A thin accent at the left edge and a faint frame; text sits on plain ground.
  for (int y = 0; y < H; ++y) c.blend(0, y, PANEL_EDGE, 0.9);
  c.hline(0, W - 1, 0, PANEL_EDGE, 0.35);
  c.hline(0, W - 1, H - 1, PANEL_EDGE, 0.35);
  for (int y = 0; y < H; ++y) c.blend(W - 1, y, PANEL_EDGE, 0.35);
}

void draw_splash(Canvas& c) {
  c.vertical_gradient(Rgb{26, 32, 58}, Rgb{8, 10, 22});
  // A soft glow behind the calculator.
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double d = std::hypot((x - 200) / 190.0, (y - 112) / 110.0);
      c.blend(x, y, Rgb{60, 78, 130}, std::max(0.0, 0.35 * (1 - d)));
    }
  draw_calculator(c, 70, 26, 260, 160, true);
  c.text(95, 200, "A TI-92 calculator on your handheld", SUBTITLE, 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: picture_gen OUTPUT_DIR\n");
    return 1;
  }
  std::string dir = argv[1];
  struct Picture {
    const char* name;
    void (*draw)(Canvas&);
  };
  for (const Picture& p : {Picture{"menu.png", draw_menu}, Picture{"help.png", draw_help},
                           Picture{"splash.png", draw_splash}}) {
    Canvas canvas(W, H);
    p.draw(canvas);
    if (!canvas.write_png(dir + "/" + p.name)) {
      std::fprintf(stderr, "picture_gen: cannot write %s/%s\n", dir.c_str(), p.name);
      return 1;
    }
  }
  return 0;
}
