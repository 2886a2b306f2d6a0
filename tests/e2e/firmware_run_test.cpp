// End-to-end runs: the program boots our firmware headless in a data
// directory of its own, scripted buttons type into it, and the screenshots,
// the link device and what the firmware shows are checked.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/x_display.h"

namespace fs = std::filesystem;

namespace {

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

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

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

  // Runs the program on a script in the data directory; the exit code. The
  // script starts by leaving the main menu that opens at start.
  int run(const std::string& script, const std::string& environment = "", const std::string& options = "--headless") {
    write_text(home / "script.txt", "wait 200\ntap SELECT\n" + script);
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

// Cells of the firmware's keypad: 0-9, then + - * / ( ) (-) DEL CLR =.
// The pad moves over it (left and right wrap through both rows, up and
// down change rows), A types the cell.
std::string keypad_moves(int* cell, int target) {
  std::string out;
  if (*cell / 10 != target / 10) {
    out += "tap DOWN\nwait 40\n";
    *cell = (*cell + 10) % 20;
  }
  while (*cell != target) {
    bool right = (target - *cell + 20) % 20 <= 10;
    out += right ? "tap RIGHT\nwait 40\n" : "tap LEFT\nwait 40\n";
    *cell = (*cell + (right ? 1 : 19)) % 20;
  }
  return out;
}

std::string keypad_typing(int* cell, const std::string& text) {
  const std::string cells = "0123456789+-*/()";
  std::string out;
  for (char c : text) {
    int target = c == '=' ? 19 : c == '~' ? 16 : static_cast<int>(cells.find(c));
    out += keypad_moves(cell, target);
    out += "tap A\nwait 60\n";
  }
  return out;
}

// Start-up: the splash, then the firmware boots; ESCAPE homes the keypad.
const std::string BOOT = "wait 1500\ntap X\nwait 100\n";

TEST_F(FirmwareRun, TypesWithTheKeypadAndSendsTheLineOverTheLink) {
  int cell = 0;
  // one statement each: the cell is carried from one call to the next
  std::string script = BOOT + "screenshot scr/boot.png\nwait 1200\nscreenshot scr/later.png\n";
  script += keypad_typing(&cell, "12+30=");
  script += keypad_typing(&cell, "~7*(2-8)=");
  script += "wait 300\nscreenshot scr/sums.png\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");

  EXPECT_EQ(link_text(), "12+30=42\n-7*(2-8)=42\n");
  expect_picture(lcd("scr/sums.png"), "keypad_sums.txt");

  // The clock runs: only its place on the screen changed in 1.2 s.
  std::vector<std::string> boot = lcd("scr/boot.png"), later = lcd("scr/later.png");
  ASSERT_EQ(boot.size(), static_cast<size_t>(LCD_H));
  ASSERT_EQ(later.size(), static_cast<size_t>(LCD_H));
  bool clock_changed = false;
  for (int y = CLOCK.y0; y <= CLOCK.y1; y++)
    clock_changed |= boot[y].substr(CLOCK.x0, CLOCK.x1 - CLOCK.x0 + 1) !=
                     later[y].substr(CLOCK.x0, CLOCK.x1 - CLOCK.x0 + 1);
  EXPECT_TRUE(clock_changed);
  mask(&boot, CLOCK);
  mask(&later, CLOCK);
  mask(&boot, CURSOR);
  mask(&later, CURSOR);
  EXPECT_EQ(boot, later);
}

TEST_F(FirmwareRun, EmulatedTimeGivesTheSameRunAtAnySpeed) {
  // Waits in emulated time: the clock and the cursor, unmasked, and the link
  // bytes come out the same unpaced and at the calculator's own pace.
  int cell = 0;
  std::string script = "wait ticks 1536\ntap X\nwait 100\n";
  script += keypad_typing(&cell, "12+30=");
  script += "wait 250\nscreenshot scr/run.png\n";
  script += keypad_typing(&cell, "2*");
  script += "wait 333\nscreenshot scr/typing.png\nquit\n";
  std::vector<std::vector<std::string>> pictures;
  std::vector<std::string> links;
  for (const char* speed : {"0", "100"}) {
    write_text(home / "dev/ti", "");
    ASSERT_EQ(run(script, "", std::string("--headless --emulated-time --speed ") + speed), 0)
        << read_text(home / "output.txt");
    links.push_back(link_text());
    pictures.push_back(lcd("scr/run.png"));
    pictures.push_back(lcd("scr/typing.png"));
  }
  EXPECT_EQ(links[0], "12+30=42\n");
  EXPECT_EQ(links[1], links[0]);
  ASSERT_EQ(pictures[0].size(), static_cast<size_t>(LCD_H));
  EXPECT_EQ(pictures[2], pictures[0]);
  EXPECT_EQ(pictures[3], pictures[1]);
  EXPECT_NE(pictures[0], pictures[1]);
}

TEST_F(FirmwareRun, AFailedScriptCommandEndsTheRunWithAnError) {
  fs::create_directories(home / "92");
  write_text(home / "92/short.92s", "too short");
  // Line 4: after the two that leave the start menu and the first wait.
  const struct {
    const char* command;
    const char* says;
  } cases[] = {
      {"screenshot nowhere/x.png", "line 4: cannot write the screenshot 'nowhere/x.png': No such file or directory"},
      {"send 92/missing.92s", "line 4: cannot send '92/missing.92s': No such file or directory"},
      {"send 92/short.92s", "line 4: cannot send '92/short.92s'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::string("wait ticks 32\n") + c.command + "\nwait ticks 32\nquit\n"), 1) << c.command;
    std::string output = read_text(home / "output.txt");
    EXPECT_NE(output.find(c.says), std::string::npos) << output;
  }
  EXPECT_EQ(run("wait ticks 32\nscreenshot scr/fine.png\nquit\n"), 0) << read_text(home / "output.txt");
}

TEST_F(FirmwareRun, TypesDigitsMappedToButtonsWithErrorsAndKeyRepeat) {
  // UP "1", RIGHT "2", DOWN "+", LEFT "*", X "(-)", A "0", B ENTER, Y BACKSPACE
  write_text(home / "default.kbd", "UP=53\nRIGHT=54\nDOWN=63\nLEFT=65\nX=62\nA=52\n");
  std::string script =
      "wait 1500\n"
      "tap UP\nwait 50\ntap RIGHT\nwait 50\ntap LEFT\nwait 50\ntap X\nwait 50\n"
      "tap UP\nwait 50\ntap A\nwait 50\ntap DOWN\nwait 50\ntap RIGHT\nwait 50\ntap B\nwait 200\n"
      // 2*2, with a 1 typed and taken back
      "tap RIGHT\nwait 50\ntap UP\nwait 50\ntap Y\nwait 50\ntap LEFT\nwait 50\ntap RIGHT\nwait 50\n"
      "tap B\nwait 200\n"
      // errors are shown, never a crash
      "tap UP\nwait 50\ntap DOWN\nwait 50\ntap B\nwait 200\n"
      "tap UP\nwait 50\ntap LEFT\nwait 50\ntap LEFT\nwait 50\ntap B\nwait 200\n"
      "wait 300\nscreenshot scr/digits.png\n"
      // a held key repeats; a tap typed each digit once
      "press UP\nwait 1500\nrelease UP\nwait 100\ntap B\nwait 300\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  expect_picture(lcd("scr/digits.png"), "mapped_digits.txt");

  std::string text = link_text();
  const std::string fixed = "12*-10+2=-118\n2*2=4\n1+=syntax error\n1**=syntax error\n";
  ASSERT_EQ(text.substr(0, fixed.size()), fixed);
  std::string held = text.substr(fixed.size());
  size_t ones = held.find('=');
  ASSERT_NE(ones, std::string::npos) << held;
  // 1.5 s held: after a delay of about 0.44 s, about 11 repeats a second.
  EXPECT_GE(ones, 8u) << held;
  EXPECT_LE(ones, 16u) << held;
  EXPECT_EQ(held.substr(0, ones), std::string(ones, '1'));
}

TEST_F(FirmwareRun, AnswerEntryBreakAndOffThroughTheOnKey) {
  // UP "1", RIGHT "+", X ANS, Y ENTRY, A ON, DOWN OFF (ON with 2ND), B ENTER
  write_text(home / "default.kbd", "UP=53\nRIGHT=63\nX=102\nY=103\nA=131\nDOWN=116\n");
  std::string script =
      "wait 1500\n"
      "tap UP\nwait 50\ntap RIGHT\nwait 50\ntap UP\nwait 50\ntap B\nwait 150\n"   // 1+1
      "tap X\nwait 50\ntap RIGHT\nwait 50\ntap UP\nwait 50\ntap B\nwait 150\n"   // ANS+1
      "tap Y\nwait 50\ntap B\nwait 150\n"                                          // ENTRY
      "tap UP\nwait 50\ntap UP\nwait 50\ntap A\nwait 50\ntap B\nwait 300\n"     // 11, break
      "tap DOWN\nwait 600\nscreenshot scr/off.png\n"
      "tap UP\nwait 100\n"  // ignored while off
      "tap A\nwait 600\nscreenshot scr/on.png\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  EXPECT_EQ(link_text(), "1+1=2\n2+1=3\n2+1=3\n");

  std::vector<std::string> off = lcd("scr/off.png"), on = lcd("scr/on.png");
  ASSERT_EQ(off.size(), static_cast<size_t>(LCD_H));
  for (const std::string& row : off) EXPECT_EQ(row, std::string(LCD_W, '.'));
  // On again: the history is back, and the 1 typed while off was ignored.
  std::vector<std::string> blank_entry(on.begin() + 94, on.begin() + 102);
  for (std::string& row : blank_entry) row.replace(CURSOR.x0, CURSOR.x1 - CURSOR.x0 + 1, CURSOR.x1 - CURSOR.x0 + 1, '.');
  for (const std::string& row : blank_entry) EXPECT_EQ(row, std::string(LCD_W, '.'));
  int dark = 0;
  for (int y = 10; y < 92; y++)
    for (char c : on[y]) dark += c == '#';
  EXPECT_GT(dark, 100);
}

// A calculator variable file: name at offset 64, type at 72, data from 82
// with the file's own two-byte checksum at the end (not sent).
std::string variable_file(const std::string& name, uint8_t type, const std::string& data) {
  std::string file(82, '\0');
  file.replace(0, 8, "**TI92**");
  file.replace(64, name.size(), name);
  file[72] = static_cast<char>(type);
  file += data;
  unsigned sum = 0;
  for (char c : data) sum += static_cast<uint8_t>(c);
  file += static_cast<char>(sum & 0xFF);
  file += static_cast<char>((sum >> 8) & 0xFF);
  return file;
}

TEST_F(FirmwareRun, ReceivesAVariableAndShowsNameSizeAndChecksum) {
  fs::create_directories(home / "92");
  write_text(home / "92/abc.92s", variable_file("abc", 0x0C, std::string("\x00\x00\x00\x05hello world!", 16)));
  int cell = 0;
  std::string script = BOOT + "send 92/abc.92s\nwait 1500\n" + keypad_typing(&cell, "6*7=") +
                       "wait 300\nscreenshot scr/received.png\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  expect_picture(lcd("scr/received.png"), "received_variable.txt");
  // The link is back on the device after the transfer: the sum goes out.
  std::string text = link_text();
  EXPECT_NE(text.find("6*7=42\n"), std::string::npos) << text;
}

// A packet as a computer on the link device sends it.
std::string packet(uint8_t command, const std::string& data, int checksum_error = 0) {
  std::string p = {'\x09', static_cast<char>(command), static_cast<char>(data.size() & 0xFF),
                   static_cast<char>(data.size() >> 8)};
  if (command == 0x06 || command == 0x15) {
    unsigned sum = checksum_error;
    for (char c : data) sum += static_cast<uint8_t>(c);
    p += data;
    p += static_cast<char>(sum & 0xFF);
    p += static_cast<char>((sum >> 8) & 0xFF);
  }
  return p;
}

TEST_F(FirmwareRun, ShowsADamagedVariableFromTheLinkDevice) {
  // A whole transfer waiting on the device, its data damaged on the way.
  std::string header = std::string("\x10\x00\x00\x00\x0C\x03", 6) + "xyz";
  write_text(home / "dev/ti", packet(0x06, header) + packet(0x56, "") +
                                  packet(0x15, std::string("sixteen bytes!!!"), 1) + packet(0x92, ""));
  std::string script = "wait 2500\nscreenshot scr/damaged.png\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  expect_picture(lcd("scr/damaged.png"), "damaged_variable.txt");
  // Answered on the device: acknowledgement and clear-to-send for the
  // header, acknowledgements for the data and the end.
  std::string text = link_text();
  EXPECT_EQ(text.substr(0, 16), std::string("\x89\x56\0\0\x89\x09\0\0\x89\x56\0\0\x89\x56\0\0", 16));
}

TEST_F(FirmwareRun, IgnoresLinkBytesThatAreNotATransfer) {
  // Noise on the link device, and a packet that is not a variable header.
  write_text(home / "dev/ti", std::string("hello\x09\x56\x00\x00\x09\x15\x02\x00xy\x00\x00 noise", 23));
  int cell = 0;
  std::string script = BOOT + "wait 500\n" + keypad_typing(&cell, "1+1=") + "wait 300\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  // The firmware answered nothing and wrote only its line over the noise.
  std::string text = link_text();
  EXPECT_EQ(text.substr(0, 6), "1+1=2\n") << text;
  EXPECT_EQ(text.find('\x89'), std::string::npos);
}

TEST_F(FirmwareRun, SurvivesLinkGarbageAndMalformedOrOversizedTransfers) {
  // Seeded noise around a header too long for any variable, a header whose
  // name length points past its end, and a data packet far larger than the
  // firmware keeps.
  uint32_t seed = 12345;
  auto noise = [&](size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
      seed = seed * 1103515245u + 12345u;
      out += static_cast<char>(seed >> 24);
    }
    return out;
  };
  std::string too_long = packet(0x06, std::string("\x10\x00\x00\x00\x0C\x20", 6) + std::string(34, 'n'));
  std::string bad_name = packet(0x06, std::string("\x10\x00\x00\x00\x0C\xC8", 6) + "zz");
  // The device delivers one byte a tick, about a thousand a second.
  std::string huge(1500, '\0');
  for (size_t i = 0; i < huge.size(); i++) huge[i] = static_cast<char>(i * 7);
  write_text(home / "dev/ti", noise(800) + too_long + noise(200) + bad_name + packet(0x15, huge) +
                                  packet(0x92, "") + noise(400));
  int cell = 0;
  std::string script = BOOT + "wait 4000\n" + keypad_typing(&cell, "1+1=") + "wait 400\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  // Still alive: the malformed header, its data and the end were answered
  // as in any transfer, and the sum went out after them.
  EXPECT_EQ(link_text().substr(0, 22), std::string("\x89\x56\0\0\x89\x09\0\0\x89\x56\0\0\x89\x56\0\0", 16) + "1+1=2\n");
}

TEST_F(FirmwareRun, LinesEvaluatedDuringATransferGoOutWholeOrNotAtAll) {
  // A variable on the link device comes in at about a thousand bytes a
  // second; the lines evaluated meanwhile wait, and more of them than the
  // firmware keeps must not go out cut short.
  std::string header = std::string("\x10\x00\x00\x00\x0C\x03", 6) + "big";
  write_text(home / "dev/ti", packet(0x06, header) + packet(0x15, std::string(11000, 'd')) + packet(0x92, ""));
  // UP "1", Y ENTRY (the last line again), B ENTER
  write_text(home / "default.kbd", "UP=53\nY=103\n");
  std::string script = "wait 1000\npress UP\nwait 5000\nrelease UP\nwait 100\ntap B\nwait 100\n";
  for (int i = 0; i < 12; i++) script += "tap Y\nwait 50\ntap B\nwait 50\n";
  script += "wait 6000\ntap Y\nwait 50\ntap B\nwait 500\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");

  std::string text = link_text();
  // The answers to the header, the data and the end come first.
  ASSERT_EQ(text.substr(0, 16), std::string("\x89\x56\0\0\x89\x09\0\0\x89\x56\0\0\x89\x56\0\0", 16));
  const std::string want = std::string(38, '1') + "=overflow";
  // Our bytes overwrite the device file from its start: what follows the
  // last line feed is the rest of the variable.
  int count = 0;
  for (size_t start = 16, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_EQ(text.substr(start, end - start), want) << "line " << count;
    count++;
  }
  // Some waited through the transfer, and the last one came after it.
  EXPECT_GE(count, 3);
}

TEST_F(FirmwareRun, TypesInARealWindowUnderXvfb) {
  if (!test_support::have_xvfb_and_xdotool()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  test_support::XDisplay x;
  ASSERT_TRUE(x.start(home, "640x480x24")) << "Xvfb did not start";
  std::string env = "DISPLAY=" + x.name();

  // Typed by xdotool into the window (keys by their desktop symbols: the
  // arrows, Control_L for A), while the script only waits and looks.
  std::string keys;
  auto key = [&](const char* k) { keys += std::string(" keydown ") + k + " sleep 0.1 keyup " + k + " sleep 0.08"; };
  key("Right"); key("Control_L");                      // 1
  key("Down"); key("Left"); key("Control_L");          // +
  key("Up"); key("Right"); key("Right"); key("Control_L");  // 2
  key("Left"); key("Left"); key("Left"); key("Control_L");  // =
  std::string typist = "(" + env + " xdotool search --sync --name pocket92 windowfocus; sleep 2.5; " + env +
                       " xdotool" + keys + ") >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(typist.c_str()), 0);
  // ctest's dummy video driver must not reach this one
  int code = run("wait 9000\nscreenshot scr/window.png\nquit\n", x.env(), "");
  ASSERT_EQ(code, 0) << read_text(home / "output.txt");
  EXPECT_EQ(link_text(), "1+2=3\n");
}

// One key of the on-screen keyboard: the pad held for the cell, a face
// button tapped for the key in it.
std::string keyboard_key(const std::string& pad, const std::string& face) {
  std::string lines;
  if (!pad.empty()) lines += "press " + pad + "\nwait 60\n";
  lines += "tap " + face + "\nwait 60\n";
  if (!pad.empty()) lines += "release " + pad + "\nwait 60\n";
  return lines;
}

TEST_F(FirmwareRun, TypesASumWithTheOnScreenKeyboardAlone) {
  std::string script = "wait 1500\ntap START\nwait 100\n";
  script += keyboard_key("DOWN+LEFT", "A");   // 1
  script += keyboard_key("DOWN", "A");        // 2
  script += keyboard_key("RIGHT", "X");       // +
  script += keyboard_key("DOWN+RIGHT", "A");  // 3
  script += keyboard_key("UP+RIGHT", "Y");    // 0
  script += "press DOWN\nwait 100\nscreenshot scr/keyboard.png\nrelease DOWN\nwait 60\n";
  script += keyboard_key("", "X");            // ENTER
  script += "wait 300\n";
  script += keyboard_key("UP+LEFT", "A");     // 7
  script += keyboard_key("DOWN+RIGHT", "X");  // *
  script += keyboard_key("RIGHT", "A");       // 6
  // SELECT on the keyboard opens the main menu; leaving it closes the
  // keyboard too, so B is the mapping's ENTER again, not the board's BACKSPACE.
  script += "tap SELECT\nwait 300\ntap SELECT\nwait 300\ntap B\nwait 300\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  EXPECT_EQ(link_text(), "12+30=42\n7*6=42\n");
}

TEST_F(FirmwareRun, MissingSkinsEndTheProgramWithTheirMessages) {
  const struct {
    const char* removed;
    const char* message;
  } cases[] = {
      {"graphics", "no keyboard skin in ./graphics/ directory !\n"},
      {"graphics/default/keys4_t.png", "can't load image ./graphics/default//keys4_t.png\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    fs::remove_all(home / c.removed);
    EXPECT_EQ(run("wait 2000\nquit\n"), 1) << c.removed;
    EXPECT_EQ(read_text(home / "output.txt"), c.message) << c.removed;
  }
}

}  // namespace
