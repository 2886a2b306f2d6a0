// The program as a desktop user meets it: the PC keyboard typing in a real
// window under Xvfb, the main menu and layout keys, a scaled window, the
// close button, the ending signals, and an installed copy.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef POCKET92_TEST_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include "firmware_fixture.h"
#include "tests/support/x_display.h"

using e2e::BUILD;
using e2e::read_text;
using e2e::write_text;

namespace {

const char* const NO_DISPLAY = "no Xvfb and xdotool here (scripts/setup installs them: apt-get install xvfb xdotool)";

// The program running in the background, started and waited for here.
class Program {
 public:
  Program(const fs::path& home, const std::vector<std::string>& args, const std::string& display,
          const fs::path& executable = BUILD / "pocket92") {
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(home.c_str()) != 0) _exit(126);
      int out = open("output.txt", O_WRONLY | O_CREAT | O_APPEND, 0644);
      dup2(out, 1);
      dup2(out, 2);
      if (display.empty()) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
      } else {
        unsetenv("SDL_VIDEODRIVER");
        setenv("DISPLAY", display.c_str(), 1);
      }
      std::vector<char*> argv = {const_cast<char*>(executable.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(executable.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  void signal(int s) const { kill(pid_, s); }
  // The exit code, or -1 when it did not end within the seconds given.
  int wait(int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(50000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

class Desktop : public ::testing::Test {
 protected:
  fs::path home;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    home = fs::temp_directory_path() / (std::string("pocket92-desktop-") + info->name() + "-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    fs::copy(BUILD / "data", home, fs::copy_options::recursive);
    fs::copy_file(BUILD / "firmware/pocket92.rom", home / "ti92.rom");
    write_text(home / "dev/ti", "");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(home);
  }

  std::string output() { return read_text(home / "output.txt"); }
  std::string link_text() { return read_text(home / "dev/ti"); }
  // Waits until the program has written the file (a screenshot its script
  // takes once it is far enough), however busy the host: true when it came.
  bool wait_for_file(const fs::path& path, int seconds = 60) {
    for (int i = 0; i < seconds * 20 && !fs::exists(path); ++i) usleep(50000);
    return fs::exists(path);
  }

  // Opens an X display for the window; skips the test where there is none.
  bool open_display(test_support::XDisplay* x, const char* screen = "1024x768x24") {
    if (!test_support::have_xvfb_and_xdotool()) return false;
    return x->start(home, screen);
  }
  // xdotool on that display; true when it succeeded.
  static bool xdo(const test_support::XDisplay& x, const std::string& commands) {
    std::string line = "DISPLAY=" + x.name() + " timeout 30 xdotool " + commands + " >/dev/null 2>&1";
    return std::system(line.c_str()) == 0;
  }
  // The window shown and focused. SDL names it before it maps it, and
  // focusing a window not yet shown fails, which a busy host makes likely:
  // only a visible one is taken, and the focus is tried a few times.
  static bool window_ready(const test_support::XDisplay& x) {
    // A minute in all: each try is cut short rather than left to hang.
    for (int i = 0; i < 6; ++i) {
      std::string line = "DISPLAY=" + x.name() +
                         " timeout 10 xdotool search --sync --onlyvisible --name pocket92 windowfocus --sync >/dev/null 2>&1";
      if (std::system(line.c_str()) == 0) return xdo(x, "sleep 2.5");
      usleep(500000);
    }
    return false;
  }
};

#ifdef POCKET92_TEST_X11
// The program's window on the display, found by its title.
struct ProgramWindow {
  Display* display = nullptr;
  ::Window id = 0;
  explicit ProgramWindow(const test_support::XDisplay& x) {
    display = XOpenDisplay(x.name().c_str());
    std::string command = "DISPLAY=" + x.name() + " xdotool search --name pocket92 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    unsigned long found = 0;
    if (p && std::fscanf(p, "%lu", &found) == 1) id = found;
    if (p) pclose(p);
  }
  ~ProgramWindow() {
    if (display) XCloseDisplay(display);
  }
  bool valid() const { return display && id; }

  // What the window's close button sends.
  void close() {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = id;
    e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, id, False, NoEventMask, &e);
    XFlush(display);
  }

  struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * w + x]; }
  };
  Picture capture() {
    Picture pic;
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, id, &a)) return pic;
    XImage* image = XGetImage(display, id, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image) return pic;
    pic.w = a.width;
    pic.h = a.height;
    auto channel = [](unsigned long v, unsigned long mask) {
      int shift = 0;
      while (mask && !(mask & 1)) mask >>= 1, ++shift;
      return static_cast<uint32_t>(((v >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < pic.h; ++y)
      for (int x = 0; x < pic.w; ++x) {
        unsigned long v = XGetPixel(image, x, y);
        pic.rgb.push_back(channel(v, image->red_mask) << 16 | channel(v, image->green_mask) << 8 |
                          channel(v, image->blue_mask));
      }
    XDestroyImage(image);
    return pic;
  }
};

bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift : {0, 8, 16}) {
    int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// The share of the window in the calculator's screen colour.
double lcd_background_share(const ProgramWindow::Picture& p) {
  size_t n = 0;
  for (uint32_t c : p.rgb) n += near(c, 0xB5D3F2, 12);
  return p.rgb.empty() ? 0 : static_cast<double>(n) / p.rgb.size();
}

TEST_F(Desktop, PcKeyboardTypesOnTheCalculatorAndTheMenuAndLayoutKeysWork) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  Program program(home, {"--stats"}, x.name());
  ASSERT_TRUE(window_ready(x));
  ProgramWindow window(x);
  ASSERT_TRUE(window.valid());

  // The start-up menu, left with Escape; then a sum typed as on a PC.
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.5"));
  ASSERT_TRUE(xdo(x, "type --delay 120 '12*3'"));
  ASSERT_TRUE(xdo(x, "key Return sleep 0.6"));
  EXPECT_EQ(link_text(), "12*3=36\n");
  EXPECT_GT(lcd_background_share(window.capture()), 0.5);

  // F9 opens the main menu: its picture instead of the calculator, and a
  // digit typed there reaches nothing. Escape goes back.
  ASSERT_TRUE(xdo(x, "key F9 sleep 0.6"));
  EXPECT_LT(lcd_background_share(window.capture()), 0.5);
  ASSERT_TRUE(xdo(x, "type --delay 120 7"));
  ASSERT_TRUE(xdo(x, "sleep 0.3 key Escape sleep 0.6"));
  EXPECT_GT(lcd_background_share(window.capture()), 0.5);
  ASSERT_TRUE(xdo(x, "type --delay 120 '2+2'"));
  ASSERT_TRUE(xdo(x, "key Return sleep 0.6"));
  EXPECT_EQ(link_text(), "12*3=36\n2+2=4\n");

  // F10: the console's buttons on their keys (Space ESCAPE homes the
  // keypad, the arrows move over it, left Ctrl is A and types the cell).
  std::string keys = "key F10 sleep 0.3";
  auto tap = [&](const char* k) { keys += std::string(" keydown ") + k + " sleep 0.1 keyup " + k + " sleep 0.08"; };
  tap("space");
  tap("Right"); tap("Control_L");                           // 1
  tap("Down"); tap("Left"); tap("Control_L");               // +
  tap("Up"); tap("Right"); tap("Right"); tap("Control_L");  // 2
  tap("Left"); tap("Left"); tap("Left"); tap("Control_L");  // =
  ASSERT_TRUE(xdo(x, keys + " sleep 0.6"));
  EXPECT_EQ(link_text(), "12*3=36\n2+2=4\n1+2=3\n");

  // Tab held: unpaced (the real calculator makes 1600 ticks a second),
  // and paced again once it is let go.
  ASSERT_TRUE(xdo(x, "key F10 keydown Tab sleep 2.2 keyup Tab sleep 2.5"));

  // SIGTERM saves the calculator as "save and exit" does.
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20), 0) << output();
  EXPECT_TRUE(fs::exists(home / "ti92.mem"));
  std::vector<double> rates;
  std::istringstream lines(output());
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("pocket92: ", 0) == 0 && line.find(" ticks/s") != std::string::npos)
      rates.push_back(std::atof(line.c_str() + 10));
  ASSERT_GE(rates.size(), 3u) << output();
  EXPECT_GT(*std::max_element(rates.begin(), rates.end()), 3000) << output();
  EXPECT_LT(rates.back(), 2000) << output();
}

TEST_F(Desktop, OnThePcKeyboardCommentsTypeAndNoMenuKeyWipesTheCalculator) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  Program program(home, {}, x.name());
  ASSERT_TRUE(window_ready(x));
  // A line on the calculator that a reset would lose.
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.5"));
  ASSERT_TRUE(xdo(x, "type --delay 120 '5*5'"));

  // Comments (one below "Load Program"): a sentence typed, mended with
  // Backspace, the arrows and Home/End, on two lines; Escape saves.
  ASSERT_TRUE(xdo(x, "key F9 sleep 0.6 key Down sleep 0.3 key Return sleep 0.6"));
  ASSERT_TRUE(xdo(x, "type --delay 80 'Buy milk, eggs & 2 apples!x'"));
  ASSERT_TRUE(xdo(x, "key --delay 120 BackSpace Home Right Right Delete End Return"));
  ASSERT_TRUE(xdo(x, "type --delay 80 'Call Bob at 5:30 (ok?)'"));
  ASSERT_TRUE(xdo(x, "key --delay 120 shift+Left shift+Left shift+Left ctrl+x End ctrl+v"));
  ASSERT_TRUE(xdo(x, "sleep 0.3 key Escape sleep 0.8"));
  std::string saved = read_text(home / "comment.txt");
  saved.erase(std::remove(saved.begin(), saved.end(), '\r'), saved.end());
  EXPECT_EQ(saved.substr(0, saved.find_last_not_of('\n') + 1), "Bu milk, eggs & 2 apples!\nCall Bob at 5:30 (ok?)") << saved;

  // Backspace in the main menu goes back, and so does Escape at the reset
  // prompt: the line typed before is still there for ENTER.
  ASSERT_TRUE(xdo(x, "key BackSpace sleep 0.6"));
  EXPECT_GT(lcd_background_share(ProgramWindow(x).capture()), 0.5) << "the menu closed";
  ASSERT_TRUE(xdo(x, "key F9 sleep 0.6 key Down Down Down sleep 0.3 key Return sleep 0.6 key Escape sleep 0.6"));
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.6 key Return sleep 0.6"));
  EXPECT_EQ(link_text(), "5*5=25\n");
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20), 0) << output();
}

TEST_F(Desktop, AUsedSlotShowsItsTimeAndPictureAndAsksBeforeItIsReplaced) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  Program program(home, {"--scale", "1"}, x.name());
  ASSERT_TRUE(window_ready(x));
  ProgramWindow window(x);
  ASSERT_TRUE(window.valid());
  auto count = [](const ProgramWindow::Picture& p, int x0, int y0, int x1, int y1, uint32_t colour) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x2 = x0; x2 < x1; ++x2) n += near(p.at(x2, y), colour, 12);
    return n;
  };
  // "Save Slot" is three above "Load Program"; slot 1 is empty: saved at once.
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.5 key F9 sleep 0.6 key --delay 150 Up Up Up Return sleep 1.6"));
  const fs::path slot = home / "save/sav_0.stz";
  ASSERT_TRUE(fs::exists(slot));
  ASSERT_TRUE(fs::exists(home / "save/sav_0.png"));
  ProgramWindow::Picture used = window.capture();
  // "1 - used 2026-12-21 03:15" reaches far past "1 - empty"; the picture
  // of the calculator's screen shows its light ground.
  EXPECT_GT(count(used, 160 + 6 * 10, 30, 160 + 6 * 25, 40, 0xFF0080), 40) << "the time of the save";
  EXPECT_GT(count(used, 239, 152, 359, 216, 0xB5D3F2), 2000) << "the picture";

  // Saving again asks; Escape keeps the slot as it was, Alt (B) replaces it.
  auto before = fs::last_write_time(slot);
  sleep(1);
  ASSERT_TRUE(xdo(x, "key Return sleep 0.6"));
  EXPECT_GT(count(window.capture(), 160, 100, 160 + 6 * 20, 110, 0xFF0000), 40) << "press Alt to overwrite";
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.6"));
  EXPECT_EQ(fs::last_write_time(slot), before);
  ASSERT_TRUE(xdo(x, "key Return sleep 0.6 key alt sleep 1.6"));
  EXPECT_NE(fs::last_write_time(slot), before);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20), 0) << output();
}

TEST_F(Desktop, AScreenshotAfterARestartTakesTheNextNumber) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  write_text(home / "scr/screenshot_0.png", "an earlier picture");
  write_text(home / "scr/screenshot_11.png", "another one");
  {
    // "Save Screenshot :" is five above "Load Program", where the menu opens.
    Program program(home, {}, x.name());
    ASSERT_TRUE(window_ready(x));
    ASSERT_TRUE(xdo(x, "key --delay 150 Up Up Up Up Up Return sleep 1.5"));
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20), 0) << output();
  }
  EXPECT_TRUE(fs::file_size(home / "scr/screenshot_12.png") > 1000);
  EXPECT_EQ(read_text(home / "scr/screenshot_0.png"), "an earlier picture");
  EXPECT_EQ(read_text(home / "scr/screenshot_11.png"), "another one");
}

TEST_F(Desktop, F10AndTabShowWhatTheyDo) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  Program program(home, {"--scale", "1"}, x.name());
  ASSERT_TRUE(window_ready(x));
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.6"));
  ProgramWindow window(x);
  ASSERT_TRUE(window.valid());
  // Dark pixels in the bottom line: the notice, over the calculator's light
  // screen.
  auto dark = [](const ProgramWindow::Picture& p, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x1_ = x0; x1_ < x1; ++x1_) n += near(p.at(x1_, y), 0x000000, 40);
    return n;
  };
  auto title = [&] {
    std::string command = "DISPLAY=" + x.name() + " xdotool getwindowname " + std::to_string(window.id);
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, p)) text += buffer;
      pclose(p);
    }
    return text;
  };
  ProgramWindow::Picture before = window.capture();
  ASSERT_EQ(before.w, 400);
  EXPECT_NE(title().find("PC keyboard"), std::string::npos) << title();
  // The notice lasts a few seconds of the calculator's time: on a busy host
  // that is longer in wall time, so each change is waited for.
  auto eventually = [&](auto seen, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (seen(window.capture())) return true;
      usleep(100000);
    }
    return false;
  };
  const int dark_before = dark(before, 0, 229, 200, 240);
  ASSERT_TRUE(xdo(x, "key F10"));
  EXPECT_TRUE(eventually([&](const ProgramWindow::Picture& p) { return dark(p, 0, 229, 200, 240) > dark_before + 200; }, 10))
      << "the notice";
  EXPECT_NE(title().find("console buttons"), std::string::npos) << title();
  EXPECT_TRUE(eventually([&](const ProgramWindow::Picture& p) { return dark(p, 0, 229, 200, 240) < dark_before + 20; }, 20))
      << "gone after a while";

  ASSERT_TRUE(xdo(x, "key F10 keydown Tab"));
  // The mark: light on dark, over the picture or its border.
  auto changed = [&](const ProgramWindow::Picture& p) {
    int n = 0;
    for (int y = 0; y < 10; ++y)
      for (int x0 = 190; x0 < 210; ++x0) n += !near(p.at(x0, y), before.at(x0, y), 40);
    return n;
  };
  EXPECT_TRUE(eventually([&](const ProgramWindow::Picture& p) { return changed(p) > 8; }, 10)) << "two glyphs";
  ASSERT_TRUE(xdo(x, "keyup Tab"));
  // Back to the layout's own notice, then to nothing once it has gone.
  EXPECT_TRUE(eventually([&](const ProgramWindow::Picture& p) { return changed(p) == 0; }, 20));
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20), 0) << output();
}

// The menu open at the start names its keys under the title card; F10
// there renames them at once, not at the next move.
TEST_F(Desktop, F10InTheMenuRenamesItsKeysAtOnce) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  Program program(home, {"--scale", "1"}, x.name());
  ASSERT_TRUE(window_ready(x));
  ProgramWindow window(x);
  ASSERT_TRUE(window.valid());
  // Pixels of the hint line that differ: "Enter: choose  Esc: back" against
  // "A: choose  SELECT: back".
  auto hint_changes = [](const ProgramWindow::Picture& a, const ProgramWindow::Picture& b) {
    int n = 0;
    for (int y = 217; y < 227; ++y)
      for (int x0 = 220; x0 < 380; ++x0) n += a.at(x0, y) != b.at(x0, y);
    return n;
  };
  ProgramWindow::Picture pc = window.capture();
  ASSERT_EQ(pc.w, 400);
  ASSERT_TRUE(xdo(x, "key F10 sleep 1"));
  EXPECT_GT(hint_changes(window.capture(), pc), 50) << "the console's keys";
  ASSERT_TRUE(xdo(x, "key F10 sleep 1"));
  EXPECT_EQ(hint_changes(window.capture(), pc), 0) << "the PC keys again";
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20), 0) << output();
}

TEST_F(Desktop, FullScreenTakesTheLargestWholeScaleCentredAndTooLargeAScaleIsLowered) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  // 1024x768 holds the window at 2 but not at 5; full screen, 2 as well.
  Program program(home, {"--scale", "5"}, x.name());
  ASSERT_TRUE(window_ready(x));
  ProgramWindow window(x);
  ASSERT_TRUE(window.valid());
  ProgramWindow::Picture shown = window.capture();
  EXPECT_EQ(shown.w, 800);
  EXPECT_EQ(shown.h, 480);
  EXPECT_NE(output().find("--scale 5 does not fit the display (1024x768); using 2."), std::string::npos) << output();

  // The start-up menu stands still: the full screen shows the same picture.
  ASSERT_TRUE(xdo(x, "key F11 sleep 1.5"));
  // Full screen is a window of its own over the whole display: the
  // display is what the user sees.
  ProgramWindow screen(x);
  screen.id = DefaultRootWindow(screen.display);
  ProgramWindow::Picture full = screen.capture();
  ASSERT_EQ(full.w, 1024);
  ASSERT_EQ(full.h, 768);
  int differing = 0;
  for (int y = 0; y < 480; y += 7)
    for (int x0 = 0; x0 < 800; x0 += 7) differing += !near(full.at(112 + x0, 144 + y), shown.at(x0, y), 8);
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(full.at(50, 50), 0x000000u) << "black around it";
  EXPECT_EQ(full.at(1000, 700), 0x000000u);

  ASSERT_TRUE(xdo(x, "key F11 sleep 1.5"));
  ProgramWindow::Picture back = ProgramWindow(x).capture();
  EXPECT_EQ(back.w, 800);
  EXPECT_EQ(back.h, 480);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(20), 0) << output();
}

TEST_F(Desktop, ClosingTheWindowSavesAndTheNextStartGoesOn) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  {
    Program program(home, {}, x.name());
    ASSERT_TRUE(window_ready(x));
    ASSERT_TRUE(xdo(x, "key Escape sleep 0.5"));
    // (type takes every word after it as text)
    ASSERT_TRUE(xdo(x, "type --delay 120 '5*5'"));
    ASSERT_TRUE(xdo(x, "sleep 0.5"));
    ProgramWindow window(x);
    ASSERT_TRUE(window.valid());
    window.close();
    EXPECT_EQ(program.wait(20), 0) << output();
  }
  ASSERT_TRUE(fs::exists(home / "ti92.mem"));
  EXPECT_TRUE(fs::exists(home / "ti92.cfg"));
  EXPECT_EQ(link_text(), "");

  // The line typed before is still there: ENTER evaluates it.
  Program again(home, {}, x.name());
  ASSERT_TRUE(window_ready(x));
  ASSERT_TRUE(xdo(x, "key Escape sleep 0.5 key Return sleep 0.6"));
  EXPECT_EQ(link_text(), "5*5=25\n");
  again.signal(SIGTERM);
  EXPECT_EQ(again.wait(20), 0) << output();
}

// Without --scale the window is as large as fits, up to three times: twice
// on a display of 1024x768, once on one of 640x480 (two screens of one X
// server, so that no second server is started meanwhile).
TEST_F(Desktop, TheWindowTakesTheLargestScaleThatFits) {
  test_support::XDisplay x;
  if (!open_display(&x, "1024x768x24 -screen 1 640x480x24")) GTEST_SKIP() << NO_DISPLAY;
  const struct {
    const char* screen;
    int width, height;
  } cases[] = {{".0", 800, 480}, {".1", 400, 240}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.screen);
    {
      Program program(home, {}, x.name() + c.screen);
      // The window's size alone, once it is shown (SDL may make it before
      // it gives it the screen's size): no focus or picture to wait for.
      XWindowAttributes a{};
      for (int i = 0; i < 600; ++i) {
        ProgramWindow window(x);
        if (window.valid() && XGetWindowAttributes(window.display, window.id, &a) && a.map_state == IsViewable) break;
        usleep(100000);
      }
      EXPECT_EQ(a.width, c.width) << output();
      EXPECT_EQ(a.height, c.height);
    }
    // The window is gone before the next program starts.
    for (int i = 0; i < 100 && ProgramWindow(x).valid(); ++i) usleep(50000);
  }
}

TEST_F(Desktop, ScaleTwoShowsTheScreenDoubled) {
  test_support::XDisplay x;
  if (!open_display(&x)) GTEST_SKIP() << NO_DISPLAY;
  // The start-up menu stands still: the screenshot and the window show the
  // same picture.
  write_text(home / "script.txt", "wait 1500\nscreenshot scr/menu.png\nwait 6000\nquit\n");
  Program program(home, {"--scale", "2", "--script", "script.txt"}, x.name());
  ASSERT_TRUE(window_ready(x));
  ProgramWindow window(x);
  ASSERT_TRUE(window.valid());
  ProgramWindow::Picture shown = window.capture();
  EXPECT_EQ(program.wait(30), 0) << output();
  ASSERT_EQ(shown.w, 800);
  ASSERT_EQ(shown.h, 480);

  SDL_Surface* shot = IMG_Load((home / "scr/menu.png").c_str());
  ASSERT_NE(shot, nullptr) << IMG_GetError();
  ASSERT_EQ(shot->w, 400);  // the screenshot is the emulated screen
  ASSERT_EQ(shot->h, 240);
  int differing = 0;
  for (int y = 0; y < 240; ++y)
    for (int x0 = 0; x0 < 400; ++x0) {
      const uint8_t* p = static_cast<const uint8_t*>(shot->pixels) + y * shot->pitch + x0 * shot->format->BytesPerPixel;
      uint32_t v = 0;
      for (int b = 0; b < shot->format->BytesPerPixel; ++b) v |= static_cast<uint32_t>(p[b]) << (8 * b);
      uint8_t r, g, b;
      SDL_GetRGB(v, shot->format, &r, &g, &b);
      uint32_t want = static_cast<uint32_t>(r) << 16 | g << 8 | b;
      uint32_t block = shown.at(2 * x0, 2 * y);
      // Each screen pixel is a 2x2 square of one colour.
      if (shown.at(2 * x0 + 1, 2 * y) != block || shown.at(2 * x0, 2 * y + 1) != block ||
          shown.at(2 * x0 + 1, 2 * y + 1) != block || !near(block, want, 8))
        ++differing;
    }
  SDL_FreeSurface(shot);
  EXPECT_EQ(differing, 0);
}
#endif  // POCKET92_TEST_X11

// A terminal at dev/ti (a serial adapter, a pty from socat) is set to raw
// mode while the program runs, and has its own settings back however the
// program ends: by the script's quit, by the main menu's Exit, by a signal.
TEST_F(Desktop, ATerminalAtTheLinkHasItsSettingsBackAtTheEnd) {
  std::string to_exit = "press SELECT\nwait 100\nrelease SELECT\nwait 300\ntap SELECT\nwait 1500\n"
                        "tap SELECT\nwait 300\n";
  for (int i = 0; i < 7; ++i) to_exit += "tap DOWN\nwait 50\n";
  to_exit += "tap A\nwait 300\ntap A\nwait 3000\n";
  const struct {
    const char* how;
    std::string script;
    bool signal;
  } cases[] = {
      {"quit", "wait ticks 160\nscreenshot scr/started.png\nquit\n", false},
      {"the main menu's Exit", to_exit + "screenshot scr/not-ended.png\nquit\n", false},
      {"SIGTERM", "wait ticks 160\nscreenshot scr/started.png\nwait 600000\nquit\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    fs::remove(home / "dev/ti");
    fs::remove(home / "ti92.mem");
    fs::remove_all(home / "scr");
    fs::create_directories(home / "scr");
    fs::create_symlink(ptsname(master), home / "dev/ti");
    termios before;
    ASSERT_EQ(tcgetattr(master, &before), 0);
    write_text(home / "script.txt", c.script);
    // The signal's case waits in wall time: unpaced emulated time would reach
    // its quit before the terminal is looked at.
    std::vector<std::string> args = {"--script", "script.txt"};
    if (!c.signal) args = {"--emulated-time", "--speed", "0", "--script", "script.txt"};
    Program program(home, args, "");
    if (c.signal) {
      ASSERT_TRUE(wait_for_file(home / "scr/started.png")) << output();
      termios running;
      ASSERT_EQ(tcgetattr(master, &running), 0);
      EXPECT_EQ(running.c_lflag & ECHO, 0u) << "raw while the program runs";
      program.signal(SIGTERM);
    }
    EXPECT_EQ(program.wait(60), 0) << output();
    EXPECT_FALSE(fs::exists(home / "scr/not-ended.png")) << "the menu's Exit ended the program";
    termios after;
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    close(master);
  }
}

// Headless, where the signals come from a terminal or a service manager.
TEST_F(Desktop, EndingSignalsSaveTheCalculator) {
  for (int s : {SIGTERM, SIGHUP, SIGINT}) {
    fs::remove(home / "ti92.mem");
    fs::remove(home / "ti92.cfg");
    fs::remove(home / "scr/started.png");
    // The signal comes once the calculator runs.
    write_text(home / "script.txt", "wait ticks 160\nscreenshot scr/started.png\nwait 600000\nquit\n");
    Program program(home, {"--script", "script.txt"}, "");
    ASSERT_TRUE(wait_for_file(home / "scr/started.png")) << output();
    program.signal(s);
    EXPECT_EQ(program.wait(20), 0) << strsignal(s) << ": " << output();
    EXPECT_TRUE(fs::exists(home / "ti92.mem")) << strsignal(s);
    EXPECT_TRUE(fs::exists(home / "ti92.cfg")) << strsignal(s);
  }
}

// Notes typed in "Comments" and not yet saved are kept as the calculator is;
// notes that cannot be written make the ending a failed one, named.
TEST_F(Desktop, EndingSignalsSaveTheCommentsBeingEdited) {
  // The menu open at start is on Load Program; Comments is one down.
  const std::string open_comments = "press SELECT\nwait 100\nrelease SELECT\nwait 300\ntap DOWN\nwait 100\ntap A\nwait 500\n";
  for (bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "saved" : "read-only");
    fs::remove(home / "comment.txt");
    write_text(home / "comment.txt", "note\n");
    if (!writable) fs::permissions(home / "comment.txt", fs::perms::owner_read);
    fs::remove(home / "scr/typed.png");
    write_text(home / "script.txt", open_comments + "tap A\nwait 300\nscreenshot scr/typed.png\nwait 600000\nquit\n");
    Program program(home, {"--script", "script.txt"}, "");
    // The signal comes once the blank is typed.
    ASSERT_TRUE(wait_for_file(home / "scr/typed.png")) << output();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20), writable ? 0 : 1) << output();
    if (writable) {
      EXPECT_EQ(read_text(home / "comment.txt"), " note\n") << output();
    } else {
      EXPECT_EQ(read_text(home / "comment.txt"), "note\n");
      EXPECT_NE(output().find("comment.txt"), std::string::npos) << output();
    }
    fs::permissions(home / "comment.txt", fs::perms::owner_read | fs::perms::owner_write);
  }
}

// An ending signal saves both files; one that cannot be saved is named and
// the exit code is 1, and the other is still written. A folder where the
// file belongs cannot be replaced by a file, even by root.
TEST_F(Desktop, AFailedSaveIsReportedWithTheFileAndExitCodeOne) {
  const struct {
    const char* blocked;
    const char* other;
  } cases[] = {{"ti92.mem", "ti92.cfg"}, {"ti92.cfg", "ti92.mem"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocked);
    fs::remove_all(home / c.blocked);
    fs::remove_all(home / c.other);
    fs::remove_all(home / "output.txt");
    fs::remove_all(home / "scr/started.png");
    fs::create_directories(home / c.blocked / "kept");
    // The signal comes once the calculator runs, whatever the host's speed.
    write_text(home / "script.txt", "wait ticks 160\nscreenshot scr/started.png\nwait 600000\nquit\n");
    Program program(home, {"--script", "script.txt"}, "");
    ASSERT_TRUE(wait_for_file(home / "scr/started.png")) << output();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20), 1) << output();
    EXPECT_NE(output().find(std::string("cannot save")), std::string::npos) << output();
    EXPECT_NE(output().find(std::string("/") + c.blocked), std::string::npos) << output();
    EXPECT_EQ(output().find(std::string("/") + c.other), std::string::npos) << output();
    EXPECT_TRUE(fs::exists(home / c.blocked / "kept"));
    EXPECT_TRUE(fs::is_regular_file(home / c.other)) << "the other file is still written";
  }
}

TEST_F(Desktop, InstalledCopyRunsFromAnywhereInItsOwnDataDirectory) {
  fs::path prefix = home / "prefix";
  std::string install = "cmake --install '" + BUILD.string() + "' --prefix '" + prefix.string() + "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);
  EXPECT_TRUE(fs::exists(prefix / "share/applications/pocket92.desktop"));
  EXPECT_TRUE(fs::exists(prefix / "share/icons/hicolor/scalable/apps/pocket92.svg"));
  for (const char* folder : {"92", "dev", "kbd", "save", "scr"})
    EXPECT_TRUE(fs::is_directory(prefix / "share/pocket92" / folder)) << folder;

  // A first start seeds the data directory; what the user has stays.
  fs::path data = home / "mine";
  fs::path elsewhere = home / "elsewhere";
  fs::create_directories(data);
  fs::create_directories(elsewhere);
  write_text(data / "ti92.cfg", "ti92_render_mode=0\n");
  write_text(elsewhere / "script.txt", "wait 1500\nscreenshot scr/first.png\nquit\n");
  setenv("POCKET92_HOME", data.c_str(), 1);
  Program program(elsewhere, {"--script", "script.txt"}, "", prefix / "bin/pocket92");
  int code = program.wait(60);
  unsetenv("POCKET92_HOME");
  ASSERT_EQ(code, 0) << read_text(elsewhere / "output.txt");
  EXPECT_TRUE(fs::exists(data / "ti92.rom"));
  EXPECT_TRUE(fs::exists(data / "menu.png"));
  EXPECT_TRUE(fs::exists(data / "scr/first.png"));
  EXPECT_FALSE(fs::exists(elsewhere / "scr"));
  EXPECT_EQ(read_text(data / "ti92.cfg"), "ti92_render_mode=0\n");
}

}  // namespace
