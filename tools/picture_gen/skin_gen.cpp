// Draws the on-screen keyboard's skins into OUTPUT_DIR/NAME/, one folder
// per skin. Run by the build; every picture is our own.
//
//   skin_gen OUTPUT_DIR
//
// A skin holds per board keysN.png (the board as the menus show it),
// keysN_t.png (the board behind a moving highlight, its margins see-through)
// and keysN_s.png (the nine cells enlarged to 64x64, the highlight). The
// labels come from the keyboard's own cell table, so a picture never shows
// a key that the cell does not type.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "input/onscreen_keyboard.h"
#include "tools/picture_gen/canvas.h"

namespace {

// Glyphs of our own for the keys the screen's font has no character for,
// drawn at codes that the font leaves blank.
enum : uint8_t {
  G_PI = 0x80, G_THETA, G_BETA, G_INFINITY, G_ROOT, G_INTEGRAL, G_SIGMA, G_ANGLE,
  G_BACKSPACE, G_ENTER, G_TRIANGLE, G_STORE, G_DIAMOND, G_SHIFT, G_END
};

// Rows top to bottom, '#' set, six columns.
const char* const OWN_GLYPHS[G_END - G_PI][FONT_6X10_HEIGHT] = {
    {"......", "......", "......", "#####.", ".#.#..", ".#.#..", ".#.#..", ".#..#.", "......", "......"},
    {"......", "..##..", ".#..#.", ".#..#.", ".####.", ".#..#.", ".#..#.", "..##..", "......", "......"},
    {"......", ".##...", "#..#..", "#.#...", "#..#..", "#..#..", "###...", "#.....", "#.....", "......"},
    {"......", "......", "......", ".#.#..", "#.#.#.", "#.#.#.", ".#.#..", "......", "......", "......"},
    {"......", "...###", "...#..", "...#..", "#..#..", ".#.#..", ".#.#..", "..#...", "......", "......"},
    {"......", "...##.", "..#...", "..#...", "..#...", "..#...", "..#...", "..#...", "##....", "......"},
    {"......", "#####.", "#.....", ".#....", "..#...", ".#....", "#.....", "#####.", "......", "......"},
    {"......", "......", "....#.", "...#..", "..#...", ".#....", "#.....", "#####.", "......", "......"},
    {"......", "......", "..#...", ".#....", "######", ".#....", "..#...", "......", "......", "......"},
    {"......", ".....#", ".....#", "..#..#", ".#...#", "######", ".#....", "..#...", "......", "......"},
    {"......", "......", "..#...", "..#...", ".#.#..", ".#.#..", "#...#.", "#####.", "......", "......"},
    {"......", "......", "...#..", "....#.", "######", "....#.", "...#..", "......", "......", "......"},
    {"......", "......", "..#...", ".###..", "#####.", ".###..", "..#...", "......", "......", "......"},
    {"......", "..#...", ".#.#..", "#...#.", ".#.#..", ".#.#..", ".###..", "......", "......", "......"},
};

uint8_t own_glyph_rows[G_END - G_PI][FONT_6X10_HEIGHT];

const uint8_t* skin_glyph(uint8_t code) {
  if (code >= G_PI && code < G_END) return own_glyph_rows[code - G_PI];
  return screen_font_glyph(code);
}

void build_own_glyphs() {
  for (int g = 0; g < G_END - G_PI; ++g)
    for (int j = 0; j < FONT_6X10_HEIGHT; ++j) {
      uint8_t bits = 0;
      for (int k = 0; k < FONT_6X10_WIDTH; ++k)
        if (OWN_GLYPHS[g][j][k] == '#') bits |= static_cast<uint8_t>(1 << (FONT_6X10_WIDTH - 1 - k));
      own_glyph_rows[g][j] = bits;
    }
}

// The name a key goes by on a board (at most 6 characters) and on its
// enlarged cell (at most 10). Keys not listed show their own name.
struct Label {
  const char* key;  // KeyTable name
  const char* board;
  const char* zoom;
};
const std::string S_PI(1, char(G_PI)), S_THETA(1, char(G_THETA)), S_BETA(1, char(G_BETA)),
    S_INF(1, char(G_INFINITY)), S_ROOT(1, char(G_ROOT)), S_INT(1, char(G_INTEGRAL)), S_SIGMA(1, char(G_SIGMA)),
    S_ANGLE(1, char(G_ANGLE)), S_BACK(1, char(G_BACKSPACE)), S_ENTER(1, char(G_ENTER)),
    S_TRIANGLE(1, char(G_TRIANGLE)), S_STORE(1, char(G_STORE)), S_DIAMOND(1, char(G_DIAMOND)),
    S_SHIFT(1, char(G_SHIFT));
const std::string STORE_LABEL = "STO" + S_STORE, ROOT_LABEL = S_ROOT + "(", INT_LABEL = S_INT + "(",
                  SUM_LABEL = S_SIGMA + "(", BACK_LABEL = S_BACK + "DEL", ENTER_LABEL = "ENT" + S_ENTER;

const Label LABELS[] = {
    {"SIN", "sin", "sin"},         {"COS", "cos", "cos"},          {"TAN", "tan", "tan"},
    {"SIN_INV", "asin", "asin"},   {"COS_INV", "acos", "acos"},    {"TAN_INV", "atan", "atan"},
    {"LN", "ln", "ln"},            {"EXP", "e^x", "e^x"},          {"POWER", "^", "^"},
    {"PI", S_PI.c_str(), S_PI.c_str()},
    {"EE", "EE", "EE"},
    {"INTEGRAL", INT_LABEL.c_str(), INT_LABEL.c_str()},
    {"DERIVATE", "d(", "d("},
    {"INV_X", "1/x", "1/x"},
    {"SQUARE_ROOT", ROOT_LABEL.c_str(), ROOT_LABEL.c_str()},
    {"SUM", SUM_LABEL.c_str(), SUM_LABEL.c_str()},
    {"INFO", "INFO", "INFO"},
    {"BETA", S_BETA.c_str(), S_BETA.c_str()},
    {"ANGLE", S_ANGLE.c_str(), S_ANGLE.c_str()},
    {"INFINITE", S_INF.c_str(), S_INF.c_str()},
    {"THETA", S_THETA.c_str(), S_THETA.c_str()},
    {"ENVIRON", "ENV", "ENVIRON"},
    {"TRIANGLE", S_TRIANGLE.c_str(), S_TRIANGLE.c_str()},
    {"ENTER1", ENTER_LABEL.c_str(), "ENTER"},
    {"ENTER2", "ENTER", "ENTER"},
    {"BACKSPACE", BACK_LABEL.c_str(), BACK_LABEL.c_str()},
    {"ESCAPE", "ESC", "ESC"},
    {"CATALOG", "CATLG", "CATALOG"},
    {"CUSTOM", "CUSTM", "CUSTOM"},
    {"VAR_LINK", "VAR", "VAR-LINK"},
    {"MOVE_CURSOR", "MOVE", "MOVE CUR"},
    {"TBL_SET", "TblSet", "TblSet"},
    {"WINDOW", "WINDOW", "WINDOW"},
    {"STORE", STORE_LABEL.c_str(), STORE_LABEL.c_str()},
    {"DIAMOND", S_DIAMOND.c_str(), S_DIAMOND.c_str()},
    {"SHIFT", S_SHIFT.c_str(), S_SHIFT.c_str()},
    {"2ND", "2nd", "2nd"},
};

std::string key_label(int code, bool zoom) {
  if (code == ' ') return zoom ? "SPACE" : "SPC";
  if (code < 128) return std::string(1, static_cast<char>(code));
  for (const CharKey& pair : CharKeyTable) {
    if (pair.character != code) continue;
    const char* name = KeyTable[pair.code].name;
    for (const Label& l : LABELS)
      if (std::strcmp(l.key, name) == 0) return zoom ? l.zoom : l.board;
    return name;
  }
  std::fprintf(stderr, "skin_gen: no key types the code %d\n", code);
  std::exit(1);
}

int text_width(const std::string& s, int scale) { return static_cast<int>(s.size()) * FONT_6X10_WIDTH * scale; }

void check_fits(const std::string& s, int width, int room) {
  if (width <= room) return;
  std::fprintf(stderr, "skin_gen: the label \"%s\" is %d pixels wide, the cell has room for %d\n", s.c_str(), width,
               room);
  std::exit(1);
}

struct Skin {
  const char* name;
  Rgb frame, frame_edge;      // the board around the cells
  Rgb face, face_edge, label;  // a cell
  Rgb dim_face, dim_label;     // a cell behind the highlight
  Rgb zoom_face, zoom_edge, zoom_label;
  Rgb page_mark[2];            // the current page's mark: first, second board
};

const Skin SKINS[] = {
    {"default",
     {74, 82, 98}, {120, 130, 150},
     {236, 239, 244}, {160, 168, 182}, {18, 26, 48},
     {196, 202, 212}, {28, 36, 58},
     {255, 236, 150}, {214, 120, 20}, {10, 14, 30},
     {{60, 110, 210}, {214, 120, 20}}},
    {"dark",
     {8, 9, 12}, {52, 58, 72},
     {40, 44, 54}, {78, 86, 104}, {236, 238, 244},
     {28, 31, 38}, {196, 200, 210},
     {18, 74, 120}, {90, 210, 255}, {255, 255, 255},
     {{90, 150, 255}, {250, 200, 70}}},
};

// The cells on a board: a margin, then 43 pixels a cell, each cell's face
// one pixel inside it. An enlarged cell (64x64 at 43 times its column and
// row) covers the whole board cell under it.
constexpr int MARGIN = 11;
constexpr int FACE = KEYBOARD_CELL_STEP - 2;

// The four labels in the positions of the face buttons on the console: X on
// top, Y at the left, A at the right, B at the bottom. Where Y and A do not
// fit side by side, A goes a row lower.
bool sides_fit(const std::array<uint8_t, 4>& codes) {
  return text_width(key_label(codes[1], false), 1) + text_width(key_label(codes[3], false), 1) + 4 <= FACE - 4;
}

void draw_board_cell(Canvas& c, const Skin& s, const std::array<uint8_t, 4>& codes, int x0, int y0, bool dim,
                     bool staggered) {
  c.rounded_rect(x0, y0, x0 + FACE - 1, y0 + FACE - 1, 3, s.face_edge);
  c.rounded_rect(x0 + 1, y0 + 1, x0 + FACE - 2, y0 + FACE - 2, 2.5, dim ? s.dim_face : s.face);
  const Rgb ink = dim ? s.dim_label : s.label;
  const std::string x = key_label(codes[0], false), y = key_label(codes[1], false), b = key_label(codes[2], false),
                    a = key_label(codes[3], false);
  const int room = FACE - 4;
  for (const std::string* l : {&x, &y, &b, &a}) check_fits(*l, text_width(*l, 1), room);
  const int rows[4] = {staggered ? 0 : 2, staggered ? 10 : 16, staggered ? 30 : 30, staggered ? 20 : 16};
  c.text(x0 + (FACE - text_width(x, 1)) / 2, y0 + rows[0], x, ink);
  c.text(x0 + 2, y0 + rows[1], y, ink);
  c.text(x0 + (FACE - text_width(b, 1)) / 2, y0 + rows[2], b, ink);
  c.text(x0 + FACE - 2 - text_width(a, 1), y0 + rows[3], a, ink);
}

// The same four keys with room to spare: one or two characters at twice
// the size, longer names at the screen's size, in a diamond.
void draw_zoom_cell(Canvas& c, const Skin& s, const std::array<uint8_t, 4>& codes, int x0, int y0) {
  constexpr int Z = KEYBOARD_CELL_ZOOM;
  c.rounded_rect(x0, y0, x0 + Z - 1, y0 + Z - 1, 5, s.zoom_edge);
  c.rounded_rect(x0 + 2, y0 + 2, x0 + Z - 3, y0 + Z - 3, 3.5, s.zoom_face);
  std::string labels[4];
  int scale[4];
  for (int i = 0; i < 4; ++i) {
    labels[i] = key_label(codes[i], true);
    scale[i] = labels[i].size() <= 2 ? 2 : 1;
  }
  // The band of 20 rows that each button's label sits in, and its place in it.
  const int band_top[4] = {2, 22, 42, 22};
  const int room = Z - 6;
  check_fits(labels[1] + " " + labels[3], text_width(labels[1], scale[1]) + text_width(labels[3], scale[3]) + 4,
             room);
  for (int i = 0; i < 4; ++i) {
    const int width = text_width(labels[i], scale[i]);
    check_fits(labels[i], width, room);
    int x = x0 + (Z - width) / 2;
    if (i == 1) x = x0 + 3;
    if (i == 3) x = x0 + Z - 3 - width;
    const int y = y0 + band_top[i] + (scale[i] == 2 ? 0 : 5);
    c.text(x, y, labels[i], s.zoom_label, scale[i]);
  }
}

void draw_board(Canvas& c, const Skin& s, int board, bool behind_highlight) {
  c.rounded_rect(0, 0, KEYBOARD_SIZE - 1, KEYBOARD_SIZE - 1, 6, s.frame_edge);
  c.rounded_rect(1, 1, KEYBOARD_SIZE - 2, KEYBOARD_SIZE - 2, 5, s.frame);
  // The page (1 to 3) and which of its two boards, in the bottom margin.
  const int page = board == 5 ? 2 : board / 2;
  const int second = board % 2;
  for (int p = 0; p < KEYBOARD_PAGES; ++p) {
    const int x = KEYBOARD_SIZE / 2 - 22 + p * 16;
    const Rgb mark = p == page ? s.page_mark[second] : s.frame_edge;
    c.rounded_rect(x, KEYBOARD_SIZE - 8, x + 11, KEYBOARD_SIZE - 5, 1.5, mark);
  }
  // One layout for the whole board, so that its labels line up.
  bool staggered = false;
  for (const auto& cells : KeyboardCells[board])
    for (const auto& codes : cells) staggered |= !sides_fit(codes);
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column)
      draw_board_cell(c, s, KeyboardCells[board][row][column], MARGIN + column * KEYBOARD_CELL_STEP,
                      MARGIN + row * KEYBOARD_CELL_STEP, behind_highlight, staggered);
  if (!behind_highlight) return;
  // Behind a highlight the calculator's screen shows between the cells.
  for (int y = 0; y < KEYBOARD_SIZE; ++y)
    for (int x = 0; x < KEYBOARD_SIZE; ++x) {
      const int cx = x - MARGIN, cy = y - MARGIN;
      const bool in_cell = cx >= 0 && cy >= 0 && cx < 3 * KEYBOARD_CELL_STEP && cy < 3 * KEYBOARD_CELL_STEP &&
                           cx % KEYBOARD_CELL_STEP < FACE && cy % KEYBOARD_CELL_STEP < FACE;
      if (!in_cell) c.set_alpha(x, y, 0);
    }
}

bool write(const Canvas& c, const std::string& path, bool with_alpha) {
  if (c.write_png(path, with_alpha)) return true;
  std::fprintf(stderr, "skin_gen: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: skin_gen OUTPUT_DIR\n");
    return 1;
  }
  build_own_glyphs();
  // Boards 0 to 4 have pictures of their own; board 5 shows board 0's.
  const char* const files[5] = {"keys1", "keys4", "keys3", "keys2", "keys5"};
  for (const Skin& s : SKINS) {
    const std::string dir = std::string(argv[1]) + "/" + s.name;
    mkdir(dir.c_str(), 0755);
    for (int board = 0; board < 5; ++board) {
      const std::string base = dir + "/" + files[board];
      Canvas plain(KEYBOARD_SIZE, KEYBOARD_SIZE), behind(KEYBOARD_SIZE, KEYBOARD_SIZE);
      Canvas zoom(3 * KEYBOARD_CELL_ZOOM, 3 * KEYBOARD_CELL_ZOOM);
      plain.glyphs = behind.glyphs = zoom.glyphs = skin_glyph;
      draw_board(plain, s, board, false);
      draw_board(behind, s, board, true);
      for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
          draw_zoom_cell(zoom, s, KeyboardCells[board][row][column], column * KEYBOARD_CELL_ZOOM,
                         row * KEYBOARD_CELL_ZOOM);
      if (!write(plain, base + ".png", false) || !write(behind, base + "_t.png", true) ||
          !write(zoom, base + "_s.png", false))
        return 1;
    }
  }
  return 0;
}
