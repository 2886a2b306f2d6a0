// The end-to-end runs' fixture: a data directory of its own with our
// firmware as ti92.rom, the program run on a script in it, and what the
// firmware shows read back from a screenshot.
#pragma once
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/file_text.h"

// The firmware's own font (firmware/font.c), to read its text back.
extern "C" const uint8_t font_5x8[95][8];

namespace fs = std::filesystem;

namespace e2e {

using ::read_text;
using ::write_text;

const fs::path BUILD = POCKET92_BUILD_DIR;
const fs::path GOLDEN = fs::path(POCKET92_SOURCE_DIR) / "tests/e2e/golden";

// The LCD in render mode 0: 240x128 pixels at (80, 56) of the screen.
constexpr int LCD_X = 80, LCD_Y = 56, LCD_W = 240, LCD_H = 128;
// The firmware's clock (status line, right) and its blinking cursor cell
// (entry line, when the line is empty) change with time.
struct Rect {
  int x0, y0, x1, y1;
};
constexpr Rect CLOCK = {188, 0, 239, 8};
constexpr Rect CURSOR = {3, 94, 8, 101};

// The firmware's text on the LCD rows at y, read back with its own 5x8 font:
// the cells at x = 3, 9, 15, ... where its lines start (and, being 237 - 6n
// wide, where right-aligned ones start too); '?' for a cell that is no glyph.
inline std::string lcd_text_at(const std::vector<std::string>& rows, int y) {
  std::string text;
  for (int x = 3; x + 5 <= LCD_W; x += 6) {
    char found = '?';
    for (int c = 32; c <= 126 && found == '?'; c++) {
      bool same = true;
      for (int i = 0; i < 8 && same; i++)
        for (int k = 0; k < 5 && same; k++)
          same = (rows[y + i][x + k] == '#') == ((font_5x8[c - 32][i] & (0x10 >> k)) != 0);
      if (same) found = static_cast<char>(c);
    }
    text += found;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Every text line the LCD shows, with the row it starts on.
inline std::string lcd_text(const std::vector<std::string>& rows) {
  std::string all;
  for (int y = 0; y + 8 <= static_cast<int>(rows.size()); y++) {
    std::string line = lcd_text_at(rows, y);
    if (line.find_first_not_of(" ?") != std::string::npos && line.find('?') == std::string::npos)
      all += std::to_string(y) + ": " + line + "\n";
  }
  return all;
}

// The same lines without their row numbers and indents: what the calculator
// says, checked beside a golden picture so that writing the goldens again
// cannot hide a wrong result.
inline std::string lcd_lines(const std::vector<std::string>& rows) {
  std::istringstream lines(lcd_text(rows));
  std::string all;
  for (std::string line; std::getline(lines, line);) {
    size_t start = line.find_first_not_of(' ', line.find(": ") + 2);
    all += line.substr(start) + "\n";
  }
  return all;
}

// The main menu opens at start, and waits for SELECT to be let go if it was
// held then. SELECT held from the first poll and let go later leaves it open
// whenever the host gets there, so the tap after closes it: a tap alone can
// land before the menu and be swallowed by it on a busy host.
const std::string LEAVE_START_MENU = "press SELECT\nwait 100\nrelease SELECT\nwait 100\ntap SELECT\n";
constexpr int LEAVE_START_MENU_LINES = 5;

class FirmwareRun : public ::testing::Test {
 protected:
  fs::path home;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fs::temp_directory_path() / (std::string("pocket92-e2e-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ASSERT_TRUE(fs::exists(BUILD / "data/menu.png")) << "the build's data directory is missing";
    fs::copy(BUILD / "data", home, fs::copy_options::recursive);
    fs::copy_file(BUILD / "firmware/pocket92.rom", home / "ti92.rom");
    write_text(home / "ti92.cfg", "ti92_render_mode=0\n");
    fs::create_directories(home / "dev");
    fs::create_directories(home / "scr");
    write_text(home / "dev/ti", "");
  }

  void TearDown() override {
    if (!HasFailure()) fs::remove_all(home);
  }

  // Runs the program on a script in the data directory; the exit code. Its
  // waits count emulated time, so that a busy host loses no tap and shifts
  // no key: the run is the same on any machine, and unpaced.
  int run(const std::string& script, const std::string& environment = "",
          const std::string& options = "--headless --emulated-time --speed 0") {
    write_text(home / "script.txt", LEAVE_START_MENU + script);
    std::string command = "cd '" + home.string() + "' && " + environment + " timeout 120 '" +
                          (BUILD / "pocket92").string() + "' " + options +
                          " --script script.txt >output.txt 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string link_text() { return read_text(home / "dev/ti"); }

  // The LCD area of a screenshot as rows of '#' (dark) and '.' (clear).
  std::vector<std::string> lcd(const std::string& name) {
    std::vector<std::string> rows;
    SDL_Surface* s = IMG_Load((home / name).string().c_str());
    EXPECT_NE(s, nullptr) << name << ": " << IMG_GetError();
    if (!s) return rows;
    SDL_LockSurface(s);
    for (int y = 0; y < LCD_H; y++) {
      std::string row;
      for (int x = 0; x < LCD_W; x++) {
        const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + (LCD_Y + y) * s->pitch +
                           (LCD_X + x) * s->format->BytesPerPixel;
        uint32_t value = 0;
        for (int b = 0; b < s->format->BytesPerPixel; b++) value |= static_cast<uint32_t>(p[b]) << (8 * b);
        uint8_t r, g, bl;
        SDL_GetRGB(value, s->format, &r, &g, &bl);
        row += r < 60 && g < 60 && bl < 60 ? '#' : r > 150 && bl > 200 ? '.' : '?';
      }
      rows.push_back(row);
    }
    SDL_UnlockSurface(s);
    SDL_FreeSurface(s);
    return rows;
  }

  static void mask(std::vector<std::string>* rows, const Rect& r) {
    for (int y = r.y0; y <= r.y1 && y < static_cast<int>(rows->size()); y++)
      for (int x = r.x0; x <= r.x1; x++) (*rows)[y][x] = '-';
  }

  // Compares the picture with the one the firmware must draw; with
  // POCKET92_WRITE_GOLDEN set it writes the picture there instead.
  void expect_picture(std::vector<std::string> rows, const char* golden) {
    mask(&rows, CLOCK);
    mask(&rows, CURSOR);
    std::string text;
    for (const std::string& r : rows) text += r + "\n";
    if (std::getenv("POCKET92_WRITE_GOLDEN")) {
      write_text(GOLDEN / golden, text);
      return;
    }
    std::string want = read_text(GOLDEN / golden);
    ASSERT_FALSE(want.empty()) << golden;
    if (text == want) return;
    std::istringstream a(text), b(want);
    std::string ra, rb;
    int line = 0;
    while (std::getline(a, ra) && std::getline(b, rb)) {
      if (ra != rb) {
        ADD_FAILURE() << golden << ": LCD row " << line << " differs\n got: " << ra << "\nwant: " << rb;
        return;
      }
      line++;
    }
    ADD_FAILURE() << golden << ": picture size differs";
  }
};

}  // namespace e2e
