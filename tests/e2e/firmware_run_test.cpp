// End-to-end runs: the program boots our firmware headless in a data
// directory of its own, scripted buttons type into it, and the screenshots,
// the link device and what the firmware shows are checked.
#include <sys/stat.h>

#include <csignal>
#include <sstream>

#include "../menus/menu_fixture.h"
#include "firmware_fixture.h"
#include "menus/menu_common.h"

#include "tests/support/x_display.h"

using namespace e2e;

namespace {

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
  EXPECT_EQ(lcd_lines(lcd("scr/sums.png")), "12+30\n42\n42\n");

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

// The status line's clock, clear on dark, eight cells from x = 190.
std::string clock_shown(const std::vector<std::string>& rows) {
  std::string text;
  for (int cell = 0; cell < 8; cell++) {
    char found = '?';
    for (int c = 32; c <= 126 && found == '?'; c++) {
      bool same = true;
      for (int i = 0; i < 8 && same; i++)
        for (int k = 0; k < 5 && same; k++)
          same = (rows[1 + i][190 + 6 * cell + k] == '.') == ((font_5x8[c - 32][i] & (0x10 >> k)) != 0);
      if (same) found = static_cast<char>(c);
    }
    text += found;
  }
  return text;
}

TEST_F(FirmwareRun, TheClockCountsHoursMinutesAndSeconds) {
  // The calculator makes 1600 hardware ticks a second. Both spans are whole
  // seconds and whole 48-tick pictures, so both screenshots show the same
  // phase of the clock and of the screen's refresh.
  const struct {
    const char* what;
    const char* start;
    const char* span;
    int seconds;
    const char* later_shows;
  } cases[] = {
      {"an hour, a minute and a second in milliseconds", "wait 2500", "wait 3661000", 3661, "01:01:"},
      {"twelve seconds counted in ticks", "wait ticks 4000", "wait ticks 19200", 12, "00:00:1"},
  };
  auto seconds = [](const std::string& clock) {
    int h = 0, m = 0, s = 0;
    char tail = 0;
    if (clock.size() != 8 || std::sscanf(clock.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return -1;
    return h * 3600 + m * 60 + s;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(std::string(c.start) + "\nscreenshot scr/start.png\n" + c.span + "\nscreenshot scr/later.png\nquit\n"), 0)
        << read_text(home / "output.txt");
    std::string start = clock_shown(lcd("scr/start.png")), later = clock_shown(lcd("scr/later.png"));
    EXPECT_EQ(start.substr(0, 7), "00:00:0") << start;
    EXPECT_EQ(later.rfind(c.later_shows, 0), 0u) << later;
    ASSERT_GE(seconds(start), 0) << start;
    EXPECT_EQ(seconds(later) - seconds(start), c.seconds) << start << " " << later;
  }
}

TEST_F(FirmwareRun, EmulatedTimeGivesTheSameRunAtAnySpeed) {
  // Waits in emulated time: the clock and the cursor, unmasked, and the link
  // bytes come out the same unpaced and at the calculator's own pace.
  int cell = 0;
  std::string script = "wait ticks 2400\ntap X\nwait 100\n";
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

TEST_F(FirmwareRun, StatsCountTheInstructionsExecutedNotTicksTimesTheirPeriod) {
  // At rest the firmware waits in STOP for its interrupts: ticks go on,
  // instructions hardly run.
  ASSERT_EQ(run("wait 4000\nquit\n", "", "--headless --speed 100 --stats"), 0);
  double ticks = 0, instructions = -1;
  std::istringstream lines(read_text(home / "output.txt"));
  for (std::string line; std::getline(lines, line);)
    std::sscanf(line.c_str(), "pocket92: %lf ticks/s, %lf instructions/s", &ticks, &instructions);
  ASSERT_GT(ticks, 500) << read_text(home / "output.txt");
  EXPECT_GT(instructions, 0);
  EXPECT_LT(instructions, ticks * 641 / 4) << "the ticks' budget is not what ran";
}

TEST_F(FirmwareRun, AFailedScriptCommandEndsTheRunWithAnError) {
  fs::create_directories(home / "92");
  write_text(home / "92/short.92s", "too short");
  // The command's line: after those that leave the start menu and the first wait.
  const std::string line = "line " + std::to_string(LEAVE_START_MENU_LINES + 2) + ": ";
  const struct {
    const char* command;
    const char* says;
  } cases[] = {
      {"screenshot nowhere/x.png", "cannot write the screenshot 'nowhere/x.png': No such file or directory"},
      {"send 92/missing.92s", "cannot send '92/missing.92s': No such file or directory"},
      {"send 92/short.92s", "cannot send '92/short.92s'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(std::string("wait ticks 32\n") + c.command + "\nwait ticks 32\nquit\n"), 1) << c.command;
    std::string output = read_text(home / "output.txt");
    EXPECT_NE(output.find(line + c.says), std::string::npos) << output;
  }
  EXPECT_EQ(run("wait ticks 32\nscreenshot scr/fine.png\nquit\n"), 0) << read_text(home / "output.txt");
}

// A script without "quit" ends once its last command is done (and the
// calculator has had a second more), with the code "quit" would give; an
// empty one ends at once.
TEST_F(FirmwareRun, AScriptWithoutQuitEndsAfterItsLastCommand) {
  const struct {
    const char* script;
    int code;
  } cases[] = {
      {"wait ticks 32\n", 0},
      {"wait ticks 32\nscreenshot nowhere/x.png\n", 1},
      {"wait ticks 32\ntap A\n# the end\n", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.script, "", "--headless --emulated-time --speed 0"), c.code) << c.script << read_text(home / "output.txt");
  }
  write_text(home / "empty.txt", "");
  std::string command = "cd '" + home.string() + "' && timeout 30 '" + (BUILD / "pocket92").string() +
                        "' --headless --script empty.txt >output.txt 2>&1";
  int status = std::system(command.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_text(home / "output.txt");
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
  EXPECT_EQ(lcd_lines(lcd("scr/digits.png")), "-118\n2*2\n4\n1+\nsyntax error\n1**\nsyntax error\n");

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
  // The header's size of the whole file.
  for (int k = 0; k < 4; ++k) file[76 + k] = static_cast<char>((file.size() >> (8 * k)) & 0xFF);
  return file;
}

// A file the calculator does not take fails the run like a refused one: a
// backup our firmware leaves unanswered, and a transfer still going when
// the script ends.
TEST_F(FirmwareRun, ASendTheCalculatorDoesNotTakeFailsTheRun) {
  fs::create_directories(home / "92");
  write_text(home / "92/backup.92b", variable_file("", 0x1D, std::string(2500, '\x5a')));
  write_text(home / "92/abc.92s", variable_file("abc", 0x0C, std::string("\x00\x00\x00\x05hello world!", 16)));
  const struct {
    const char* script;
    int code;
    const char* says;
  } cases[] = {
      {"wait ticks 64\nsend 92/backup.92b\nwait ticks 3000\nquit\n", 1, "did not take it"},
      {"wait ticks 64\nsend 92/backup.92b\nquit\n", 1, "had not taken it"},
      {"wait 1500\nsend 92/abc.92s\nwait 1500\nquit\n", 0, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.script), c.code) << c.script << read_text(home / "output.txt");
    std::string output = read_text(home / "output.txt");
    if (c.says) {
      EXPECT_NE(output.find(c.says), std::string::npos) << output;
    }
  }
}

TEST_F(FirmwareRun, ReceivesAVariableAndShowsNameSizeAndChecksum) {
  fs::create_directories(home / "92");
  write_text(home / "92/abc.92s", variable_file("abc", 0x0C, std::string("\x00\x00\x00\x05hello world!", 16)));
  int cell = 0;
  std::string script = BOOT + "send 92/abc.92s\nwait 1500\n" + keypad_typing(&cell, "6*7=") +
                       "wait 300\nscreenshot scr/received.png\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");
  std::vector<std::string> received = lcd("scr/received.png");
  expect_picture(received, "received_variable.txt");
  const std::string text_shown = lcd_text(received);
  EXPECT_NE(text_shown.find("received abc\n"), std::string::npos) << text_shown;
  EXPECT_NE(text_shown.find("16 bytes, checksum ok\n"), std::string::npos) << text_shown;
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

// What the firmware answers to a whole transfer: acknowledgement and
// clear-to-send for the header, acknowledgements for the data and the end.
const std::string TRANSFER_ANSWERS("\x89\x56\0\0\x89\x09\0\0\x89\x56\0\0\x89\x56\0\0", 16);

// Seeded noise, the same in every run.
std::string noise(uint32_t* seed, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; i++) {
    *seed = *seed * 1103515245u + 12345u;
    out += static_cast<char>(*seed >> 24);
  }
  return out;
}

TEST_F(FirmwareRun, BytesWaitingOnTheLinkDeviceAreAnsweredOrIgnored) {
  int cell = 0;
  const std::string sum = keypad_typing(&cell, "1+1=");
  uint32_t seed = 12345;
  // The device delivers one byte a tick, about a thousand a second.
  std::string huge(1500, '\0');
  for (size_t i = 0; i < huge.size(); i++) huge[i] = static_cast<char>(i * 7);
  const struct {
    const char* what;
    std::string device;
    std::string script;
    std::string link_starts;
    bool answers;
  } cases[] = {
      {"a whole transfer, its data damaged on the way",
       packet(0x06, std::string("\x10\x00\x00\x00\x0C\x03", 6) + "xyz") + packet(0x56, "") +
           packet(0x15, std::string("sixteen bytes!!!"), 1) + packet(0x92, ""),
       "wait 2500\nscreenshot scr/damaged.png\nquit\n", TRANSFER_ANSWERS, true},
      {"noise, and a packet that is not a variable header",
       std::string("hello\x09\x56\x00\x00\x09\x15\x02\x00xy\x00\x00 noise", 23),
       BOOT + "wait 500\n" + sum + "wait 300\nquit\n", "1+1=2\n", false},
      // A header too long for any variable, one whose name length points past
      // its end, and a data packet far larger than the firmware keeps: they
      // are answered as in any transfer, and the sum goes out after them.
      {"garbage around malformed and oversized packets",
       noise(&seed, 800) + packet(0x06, std::string("\x10\x00\x00\x00\x0C\x20", 6) + std::string(34, 'n')) +
           noise(&seed, 200) + packet(0x06, std::string("\x10\x00\x00\x00\x0C\xC8", 6) + "zz") +
           packet(0x15, huge) + packet(0x92, "") + noise(&seed, 400),
       BOOT + "wait 4000\n" + sum + "wait 400\nquit\n", TRANSFER_ANSWERS + "1+1=2\n", true},
  };
  for (const auto& c : cases) {
    write_text(home / "dev/ti.in", c.device);
    ASSERT_EQ(run(c.script), 0) << c.what << ": " << read_text(home / "output.txt");
    std::string text = link_text();
    EXPECT_EQ(text.substr(0, c.link_starts.size()), c.link_starts) << c.what;
    if (!c.answers) {
      EXPECT_EQ(text.find('\x89'), std::string::npos) << c.what << ": answered";
    }
  }
  std::vector<std::string> damaged = lcd("scr/damaged.png");
  expect_picture(damaged, "damaged_variable.txt");
  const std::string text_shown = lcd_text(damaged);
  EXPECT_NE(text_shown.find("received xyz\n"), std::string::npos) << text_shown;
  EXPECT_NE(text_shown.find("16 bytes, checksum bad\n"), std::string::npos) << text_shown;
}

TEST_F(FirmwareRun, LinesEvaluatedDuringATransferGoOutWholeOrNotAtAll) {
  // A variable on the link device comes in at about a thousand bytes a
  // second; the lines evaluated meanwhile wait, and more of them than the
  // firmware keeps must not go out cut short.
  std::string header = std::string("\x10\x00\x00\x00\x0C\x03", 6) + "big";
  write_text(home / "dev/ti.in", packet(0x06, header) + packet(0x15, std::string(11000, 'd')) + packet(0x92, ""));
  // UP "1", Y ENTRY (the last line again), B ENTER
  write_text(home / "default.kbd", "UP=53\nY=103\n");
  std::string script = "wait 1000\npress UP\nwait 5000\nrelease UP\nwait 100\ntap B\nwait 100\n";
  for (int i = 0; i < 12; i++) script += "tap Y\nwait 50\ntap B\nwait 50\n";
  script += "wait 6000\ntap Y\nwait 50\ntap B\nwait 500\nquit\n";
  ASSERT_EQ(run(script), 0) << read_text(home / "output.txt");

  std::string text = link_text();
  // The answers to the header, the data and the end come first.
  ASSERT_EQ(text.substr(0, 16), TRANSFER_ANSWERS);
  const std::string want = std::string(38, '1') + "=overflow";
  int count = 0;
  for (size_t start = 16, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    EXPECT_EQ(text.substr(start, end - start), want) << "line " << count;
    count++;
  }
  // Some waited through the transfer, and the last one came after it.
  EXPECT_GE(count, 3);
  EXPECT_EQ(text.back(), '\n');
}

// The link device with a real peer process: the script leaves the main
// menu and the firmware types two sums (in emulated time, unpaced) while the
// peer runs beside the program in the same shell; the exit code of the
// program.
class LinkPeerRun : public FirmwareRun {
 protected:
  // A peer that does not end by itself when the program has closed the link
  // is stopped a second after the program ended.
  int run_with_peer(const std::string& peer, const std::string& wait_for_peer = "", bool stop_peer = false) {
    int cell = 0;
    // The boot runs paced: a second and a half of wall time in which the
    // peer's bytes, sent as it connects, arrive before the first sum even
    // on a busy host (unpaced, the sums could come first).
    std::string script = "wait 200\ntap SELECT\nspeed 100\nwait ticks 2400\nspeed 0\ntap X\nwait 100\n";
    script += keypad_typing(&cell, "12+30=");
    script += keypad_typing(&cell, "~7*(2-8)=");
    script += "wait 300\nscreenshot scr/sums.png\nquit\n";
    write_text(home / "script.txt", script);
    std::string command = "cd '" + home.string() + "' && { " + peer + " & peer=$!; " + wait_for_peer +
                          " timeout 120 '" + (BUILD / "pocket92").string() +
                          "' --headless --emulated-time --speed 0 --script script.txt >output.txt 2>&1; code=$?; " +
                          (stop_peer ? "sleep 1; kill $peer; " : "") + "wait; exit $code; }";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void SetUp() override {
    FirmwareRun::SetUp();
    fs::remove(home / "dev/ti");
  }
  static bool have_socat() { return std::system("command -v socat >/dev/null") == 0; }
  // A whole variable as a computer sends it, its data damaged on the way.
  static std::string damaged_transfer() {
    std::string header = std::string("\x10\x00\x00\x00\x0C\x03", 6) + "xyz";
    return packet(0x06, header) + packet(0x56, "") + packet(0x15, std::string("sixteen bytes!!!"), 1) +
           packet(0x92, "");
  }
  static constexpr const char* SUMS = "12+30=42\n-7*(2-8)=42\n";
};

TEST_F(LinkPeerRun, AFifoGivesItsReaderEveryByte) {
  ASSERT_EQ(mkfifo((home / "dev/ti").c_str(), 0600), 0);
  ASSERT_EQ(run_with_peer("cat dev/ti > got"), 0) << read_text(home / "output.txt");
  EXPECT_EQ(read_text(home / "got"), SUMS);
  expect_picture(lcd("scr/sums.png"), "keypad_sums.txt");
  EXPECT_EQ(lcd_lines(lcd("scr/sums.png")), "12+30\n42\n42\n");
}

TEST_F(LinkPeerRun, AFifoBesideItFeedsTheCalculator) {
  ASSERT_EQ(mkfifo((home / "dev/ti").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((home / "dev/ti.in").c_str(), 0600), 0);
  write_text(home / "in.bin", damaged_transfer());
  ASSERT_EQ(run_with_peer("cat dev/ti > got & cat in.bin > dev/ti.in"), 0) << read_text(home / "output.txt");
  EXPECT_EQ(read_text(home / "got"), TRANSFER_ANSWERS + SUMS);
}

TEST_F(LinkPeerRun, SocatOnAUnixSocket) {
  if (!have_socat()) GTEST_SKIP() << "socat is not installed (scripts/setup installs it: apt-get install socat)";
  write_text(home / "in.bin", damaged_transfer());
  // As in the README: socat listens at dev/ti before the program starts.
  ASSERT_EQ(run_with_peer("timeout 100 socat UNIX-LISTEN:dev/ti SYSTEM:'cat in.bin; cat > got'",
                          "while [ ! -S dev/ti ]; do sleep 0.05; done;"),
            0)
      << read_text(home / "output.txt");
  EXPECT_EQ(read_text(home / "got"), TRANSFER_ANSWERS + SUMS);
}

TEST_F(LinkPeerRun, SocatOnAPseudoTerminal) {
  if (!have_socat()) GTEST_SKIP() << "socat is not installed (scripts/setup installs it: apt-get install socat)";
  // Line ends and control bytes must pass unchanged both ways.
  write_text(home / "in.bin", damaged_transfer() + "\r\n\x03\x04\x7f");
  ASSERT_EQ(run_with_peer("timeout 100 socat PTY,link=dev/ti,rawer SYSTEM:'cat in.bin; cat > got'",
                          "while [ ! -L dev/ti ]; do sleep 0.05; done;", true),
            0)
      << read_text(home / "output.txt");
  EXPECT_EQ(read_text(home / "got"), TRANSFER_ANSWERS + SUMS);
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
  // The window is made before it is shown, and focusing it before fails:
  // only a visible one is taken, and the focus is tried again.
  std::string typist = "(for i in 1 2 3; do " + env +
                       " timeout 20 xdotool search --sync --onlyvisible --name pocket92 windowfocus --sync && break; "
                       "done; sleep 2.5; " + env + " xdotool" + keys + ") >/dev/null 2>&1 &";
  ASSERT_EQ(std::system(typist.c_str()), 0);
  // ctest's dummy video driver must not reach this one. The wait leaves a
  // busy host time for the typing.
  int code = run("wait 15000\nscreenshot scr/window.png\nquit\n", x.env(), "");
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
  // Unpaced too: with --emulated-time the board's short press lasts
  // emulated time, so the calculator never takes it for a key held down.
  for (const char* speed : {"0", "100"}) {
    write_text(home / "dev/ti", "");
    ASSERT_EQ(run(script, "", std::string("--headless --emulated-time --speed ") + speed), 0)
        << read_text(home / "output.txt");
    EXPECT_EQ(link_text(), "12+30=42\n7*6=42\n") << "speed " << speed;
  }
}

// A skin that is not whole gives way to another whole one, said on standard
// error; the program ends only when no skin is whole. Pictures are looked
// for at start and decoded when the keyboard is first shown.
TEST_F(FirmwareRun, ABrokenSkinFallsBackToAWholeOneAndNoneEndsTheProgram) {
  const std::string shown = "wait 1500\ntap START\nwait 500\nquit\n";
  const struct {
    const char* what;
    std::vector<std::string> removed, spoilt;
    int code;
    const char* says;
  } cases[] = {
      {"no skins at all", {"graphics"}, {}, 1, "no keyboard skin in ./graphics/ directory !\n"},
      {"a picture missing", {"graphics/default/keys4_t.png"}, {}, 0,
       "can't load image ./graphics/default//keys4_t.png; the keyboard skin \"dark/\" is used instead"},
      {"a picture that is no picture", {}, {"graphics/default/keys4_t.png"}, 0,
       "can't load image ./graphics/default//keys4_t.png; the keyboard skin \"dark/\" is used instead"},
      {"no skin whole", {"graphics/default/keys4_t.png"}, {"graphics/dark/keys1.png"}, 1,
       "no other keyboard skin is whole"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    for (const std::string& r : c.removed) fs::remove_all(home / r);
    for (const std::string& r : c.spoilt) write_text(home / r, "not a picture");
    EXPECT_EQ(run(shown), c.code) << read_text(home / "output.txt");
    EXPECT_NE(read_text(home / "output.txt").find(c.says), std::string::npos) << read_text(home / "output.txt");
  }
}

// The main menu opens with SELECT on "Load Program" the first time; A opens
// the browser in 92/, where the pad and B pick a file. SELECT closes the
// menu again after the loader's one-second message.
const std::string OPEN_LOADER = "tap SELECT\nwait 300\ntap A\nwait 300\n";
const std::string LEAVE_MENU = "wait 1300\ntap SELECT\nwait 300\n";
// Waits in emulated time while the calculator runs, so that a slow host
// still gives it the time to take a transfer in.
const char* const MENU_RUN = "--headless --emulated-time";

std::string taps(const char* button, int count) {
  std::string out;
  for (int i = 0; i < count; i++) out += std::string("tap ") + button + "\nwait 60\n";
  return out;
}

TEST_F(FirmwareRun, LoadProgramSendsTheChosenVariableToTheCalculator) {
  // 92/ lists "..", games/, abc.92s; the variable is the one the link
  // command sends in ReceivesAVariableAndShowsNameSizeAndChecksum, so the
  // firmware must show the same.
  fs::create_directories(home / "92/games");
  write_text(home / "92/abc.92s", variable_file("abc", 0x0C, std::string("\x00\x00\x00\x05hello world!", 16)));
  int cell = 0;
  std::string script = BOOT + OPEN_LOADER + taps("DOWN", 2) + "tap B\n" + LEAVE_MENU + "wait 1500\n" +
                       keypad_typing(&cell, "6*7=") + "wait 300\nscreenshot scr/received.png\nquit\n";
  ASSERT_EQ(run(script, "", MENU_RUN), 0) << read_text(home / "output.txt");
  expect_picture(lcd("scr/received.png"), "received_variable.txt");
  EXPECT_EQ(lcd_lines(lcd("scr/received.png")), "received abc\n16 bytes, checksum ok\n6*7\n42\n");
  EXPECT_NE(link_text().find("6*7=42\n"), std::string::npos) << link_text();
}

// The notice over the calculator's screen: light on dark, bottom left.
bool shows_notice(const fs::path& shot, const char* text) {
  menu_test::Picture p = menu_test::load_picture(shot.string());
  if (p.rgb.empty()) return false;
  fill_screen(map_rgb(0, 0, 0));
  draw_text_opaque(2, 229, text, map_rgb(181, 211, 242), map_rgb(0, 0, 0));
  for (int y = 229; y < 239; ++y)
    for (int x = 2; x < 2 + 6 * static_cast<int>(std::strlen(text)); ++x)
      if (p.at(x, y) != menu_test::stored_rgb(*pixel_at(x, y))) return false;
  return true;
}

TEST_F(FirmwareRun, LoadProgramSaysWhatBecomesOfTheFile) {
  // 92/ lists "..", abc.92s, backup.92b, damaged.92s, junk.92s.
  write_text(home / "92/abc.92s", variable_file("abc", 0x0C, std::string("\x00\x00\x00\x05hello world!", 16)));
  write_text(home / "92/backup.92b", variable_file("", 0x1D, std::string(2500, '\x5a')));
  std::string damaged = variable_file("bad", 0x0C, std::string("\x00\x00\x00\x02ok", 6));
  damaged[damaged.size() - 1] ^= 0x55;
  write_text(home / "92/damaged.92s", damaged);
  // Its checksum is right (the 18 bytes after the 82 of a header, 0x6A
  // each), its header is none.
  write_text(home / "92/junk.92s", std::string(100, 'j') + "\x74\x07");
  const std::string message = "wait 400\nscreenshot scr/";
  // The browser opens where it was left: each choice counts from the top.
  auto choose = [](int n) { return taps("UP", 6) + taps("DOWN", n) + "tap B\n"; };
  std::string script = BOOT;
  // Refused, each with its reason; the menu stays.
  script += OPEN_LOADER + choose(3) + message + "damaged.png\nwait 1300\n";
  script += "tap A\nwait 300\n" + choose(4) + message + "junk.png\nwait 1300\n";
  // Queued: said so, and once the calculator took it, said on its screen.
  script += "tap A\nwait 300\n" + choose(1) + message + "queued.png\n" + LEAVE_MENU + "wait 400\nscreenshot scr/sent.png\n";
  // A second file while the first is still going is refused too; our
  // firmware never answers a backup, which is given up after a while.
  script += OPEN_LOADER + choose(2) + LEAVE_MENU;
  script += OPEN_LOADER + choose(1) + message + "busy.png\n" + LEAVE_MENU + "wait 1000\nscreenshot scr/given_up.png\nquit\n";
  ASSERT_EQ(run(script, "", MENU_RUN), 0) << read_text(home / "output.txt");
  host_test::open_screen();  // for the texts drawn here to compare with
  Colour red = map_rgb(255, 0, 0), yellow = map_rgb(144, 144, 0);
  const struct {
    const char* shot;
    const char* text;
    Colour colour;
  } messages[] = {{"damaged.png", "Can't load file: checksum wrong", red},
                  {"junk.png", "Can't load file: not a calculator file", red},
                  {"queued.png", "Sent once the menu closes", yellow},
                  {"busy.png", "Can't load file: another file is being sent", red}};
  for (const auto& m : messages)
    EXPECT_TRUE(menu_test::shows_text(menu_test::load_picture((home / "scr" / m.shot).string()), show_menu_background,
                                      160, 110, m.text, m.colour))
        << m.text;
  EXPECT_TRUE(shows_notice(home / "scr/sent.png", "File sent"));
  EXPECT_TRUE(shows_notice(home / "scr/given_up.png", "File not answered: given up"));
}

TEST_F(FirmwareRun, LoadProgramReachesSubdirectoriesAndGivesUpOnWhatCannotGo) {
  // 92/ lists "..", games/, backup.92b, vanished.92s; games/ lists "..",
  // xyz.92s. The firmware never answers a backup's header: the emulator
  // gives the transfer up and the link is the device's again. The link that
  // points nowhere is a file gone between the listing and the choice.
  fs::create_directories(home / "92/games");
  write_text(home / "92/games/xyz.92s", variable_file("xyz", 0x0C, std::string("\x00\x00\x00\x02ok", 6)));
  write_text(home / "92/backup.92b", variable_file("", 0x1D, std::string(2500, '\x5a')));
  fs::create_symlink("nothing.92s", home / "92/vanished.92s");
  int cell = 0;
  std::string script = BOOT + OPEN_LOADER + taps("DOWN", 2) + "tap B\n" + LEAVE_MENU + "wait 3000\n" +
                       keypad_typing(&cell, "1+1=") + "wait 300\n";
  script += OPEN_LOADER + taps("DOWN", 1) + "tap B\n" + LEAVE_MENU + "wait 300\n" +
            keypad_typing(&cell, "2+2=") + "wait 300\n";
  // The browser is back in 92/ with the highlight on vanished.92s; games/
  // is two up, and in it xyz.92s one down.
  script += OPEN_LOADER + taps("UP", 2) + "tap B\nwait 300\n" + taps("DOWN", 1) + "tap B\n" + LEAVE_MENU +
            "wait 1500\nscreenshot scr/xyz.png\nquit\n";
  ASSERT_EQ(run(script, "", MENU_RUN), 0) << read_text(home / "output.txt");
  std::string text = link_text();
  EXPECT_NE(text.find("1+1=2\n"), std::string::npos) << "the backup's transfer was not given up";
  EXPECT_NE(text.find("2+2=4\n"), std::string::npos) << "the vanished file stopped the emulation";
  expect_picture(lcd("scr/xyz.png"), "received_from_subdirectory.txt");
  EXPECT_EQ(lcd_lines(lcd("scr/xyz.png")), "1+1\n2\n2+2\n4\nreceived xyz\n6 bytes, checksum ok\n");
}

TEST_F(FirmwareRun, KeyboardMenuEditsSavesAndTheNextStartUsesTheMapping) {
  // Main menu: "Load Program" down three to "Keyboard". Keyboard menu: from
  // "Load Keyboard" up fifteen to "Up       :"; its UP (146) goes right to
  // 156, then R MAPPING, L MAPPING. R three times goes round the layers. Down four is "B        :": START opens the
  // on-screen keyboard, A with the pad neutral picks "5", START closes it.
  // Down twelve is "Save Keyboard".
  std::string script = BOOT + "tap SELECT\nwait 300\n" + taps("DOWN", 3) + "tap A\nwait 300\n" + taps("UP", 15) +
                       taps("RIGHT", 12) + taps("RTRIGGER", 3) + taps("DOWN", 4) +
                       "press START\nwait 40\nrelease START\nwait 200\ntap A\nwait 200\n"
                       "press START\nwait 40\nrelease START\nwait 200\n" +
                       taps("DOWN", 12) + "tap A\nwait 1300\ntap Y\nwait 300\nquit\n";
  ASSERT_EQ(run(script, "", MENU_RUN), 0) << read_text(home / "output.txt");
  std::string saved = std::string("\n").append(read_text(home / "default.kbd"));
  for (const char* line : {"\nUP=-2\n", "\nL_UP=-2\n", "\nR_UP=-2\n", "\nB=57\n", "\nL_B=132\n"})
    EXPECT_NE(saved.find(line), std::string::npos) << line << " not in\n" << saved;

  // The next start loads it: B types 5 now, and the keypad's "=" evaluates.
  int cell = 0;
  std::string typing = BOOT + "tap B\nwait 60\ntap B\nwait 60\n" + keypad_typing(&cell, "+1=") + "wait 300\nquit\n";
  write_text(home / "dev/ti", "");
  ASSERT_EQ(run(typing, "", MENU_RUN), 0) << read_text(home / "output.txt");
  EXPECT_EQ(link_text(), "55+1=56\n");
}

}  // namespace
