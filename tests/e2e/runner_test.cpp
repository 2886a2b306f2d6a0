// The command line, the script language, scripted button events and the
// pacing of the emulation.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "runner/pacing.h"
#include "input/button_poll.h"
#include "app/command_line.h"
#include "app/version.h"
#include "runner/script.h"
#include "input/dispatch.h"
#include "machine/keyboard_matrix.h"

#include "tests/support/file_text.h"

namespace fs = std::filesystem;

namespace {

// The tests below expect code 0 after --help and --version, 2 for a command line that is refused,
// and -1 for one that is accepted.
struct Outcome {
  int code;
  std::string out, err;
};

// Calls runner_start the way main would, with its two output streams caught in memory. The
// arguments come by value because argv needs writable pointers into strings that live until the
// call returns. The program name goes in before the pointers are taken, since the insertion moves
// the strings.
Outcome run_options(std::vector<std::string> args) {
  args.insert(args.begin(), "pocket92");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  char *out_text = nullptr, *err_text = nullptr;
  size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_text, &out_size);
  FILE* err = open_memstream(&err_text, &err_size);
  int code = runner_start(static_cast<int>(argv.size()), argv.data(), out, err);
  // A memory stream's text pointer and size are only settled by a flush or close, so both streams
  // close before the texts are read. Outcome then holds copies, and the buffers, which
  // open_memstream allocates, can be freed.
  std::fclose(out);
  std::fclose(err);
  Outcome r{code, out_text, err_text};
  std::free(out_text);
  std::free(err_text);
  return r;
}

// The process id in the name keeps test processes running side by side out of each other's
// folders. Whatever already has that name is deleted first, so a second call with the same name in
// one process empties the first folder. The caller removes the folder when done.
fs::path temp_dir(const char* name) {
  fs::path p = fs::temp_directory_path() / (std::string("pocket92-runner-") + name + "-" + std::to_string(getpid()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

TEST(RunnerOptions, HelpVersionAndBadOptions) {
  Outcome help = run_options({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("--script FILE"), std::string::npos);
  EXPECT_NE(help.out.find("tap NAMES"), std::string::npos);

  Outcome version = run_options({"--version"});
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out, std::string("pocket92 ") + POCKET92_VERSION + "\n");

  // Each case pairs a refused command line with a piece of text that must appear in the error
  // output, so the user learns which argument was at fault.
  const struct {
    std::vector<std::string> args;
    const char* named;
  } bad[] = {
      {{"--fast"}, "'--fast'"},
      {{"game.rom"}, "'game.rom'"},
      {{"--speed"}, "'--speed' needs an argument"},
      {{"--speed", "fast"}, "'fast'"},
      {{"--speed", "-5"}, "'-5'"},
      {{"--speed", "50%"}, "'50%'"},
      {{"-C"}, "'-C' needs an argument"},
      {{"--script"}, "'--script' needs an argument"},
      {{"--script", "/nonexistent/demo.txt"}, "'/nonexistent/demo.txt'"},
      {{"--script", "/"}, "cannot read the script '/'"},
      {{"-C", "/nonexistent/pocket92-home"}, "'/nonexistent/pocket92-home'"},
  };
  for (const auto& b : bad) {
    Outcome r = run_options(b.args);
    EXPECT_EQ(r.code, 2) << b.args[0];
    EXPECT_NE(r.err.find(b.named), std::string::npos) << r.err;
    // A refusal goes to the error stream alone, so a program reading standard output never takes
    // it for a result.
    EXPECT_TRUE(r.out.empty());
  }
}

TEST(RunnerOptions, DirectorySpeedHeadlessAndScript) {
  fs::path dir = temp_dir("options");
  fs::path script = dir / "demo.txt";
  write_text(script, "tap A\nquit\n");
  fs::path before = fs::current_path();
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  // Copied because the pointer from getenv may no longer be valid once the environment changes.
  // After this, driver only tells whether the variable was set at all.
  std::string saved_driver = driver ? driver : "";

  // With the variable gone, the "dummy" found below can only have come from --headless.
  unsetenv("SDL_VIDEODRIVER");
  Outcome r = run_options({"--script", script.string(), "-C", dir.string(), "--speed", "250", "--headless"});
  EXPECT_EQ(r.code, -1) << r.err;
  EXPECT_EQ(fs::current_path(), fs::canonical(dir));
  EXPECT_EQ(PaceSpeedPercent, 250);
  ASSERT_NE(std::getenv("SDL_VIDEODRIVER"), nullptr);
  EXPECT_STREQ(std::getenv("SDL_VIDEODRIVER"), "dummy");
  fs::current_path(before);

  // The script's path is taken where the program was started, before -C.
  fs::path other = temp_dir("other");
  // demo.txt exists in dir and not in other, so the relative name is found only if it is resolved
  // before -C takes effect, although -C stands first on the command line.
  fs::current_path(dir);
  Outcome relative = run_options({"-C", other.string(), "--script", "demo.txt"});
  EXPECT_EQ(relative.code, -1) << relative.err;
  EXPECT_EQ(fs::current_path(), fs::canonical(other));
  fs::current_path(before);

  // Without options the pace is the one in ti92.cfg, read later.
  Outcome plain = run_options({});
  EXPECT_EQ(plain.code, -1);
  // A negative speed stands for none given. 0 could not serve for that, because it is itself a
  // valid speed, the unpaced one.
  EXPECT_LT(PaceSpeedPercent, 0);
  EXPECT_EQ(fs::current_path(), before);

  // The script and the speed belong to the whole process, so they are put back before other tests
  // run.
  set_script({});
  PaceSpeedPercent = 0;
  if (driver) setenv("SDL_VIDEODRIVER", saved_driver.c_str(), 1);
  fs::remove_all(dir);
  fs::remove_all(other);
}

TEST(RunnerOptions, ABadScriptLineIsNamed) {
  fs::path dir = temp_dir("badscript");
  fs::path script = dir / "bad.txt";
  write_text(script, "# typing\nwait 100\n\ntap A+B\npress SHOULDER\n");
  Outcome r = run_options({"--script", script.string()});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find(script.string() + ":5:"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("SHOULDER"), std::string::npos) << r.err;
  fs::remove_all(dir);
}

// A screenshot is written inside the data directory: a path that leaves it
// refuses the script at start, naming the line and the path.
TEST(RunnerOptions, AScreenshotPathOutsideTheDataDirectoryIsRefused) {
  fs::path dir = temp_dir("outside");
  fs::path script = dir / "script.txt";
  fs::path before = fs::current_path();
  const struct {
    const char* path;
    bool refused;
  } cases[] = {
      {"../x.png", true},          {"/tmp/x.png", true},       {"scr/../../x.png", true},
      {"scr/./../../x.png", true}, {"scr/x.png", false},       {"scr/../scr/x.png", false},
      {"./x.png", false},          {"scr//deep/../x.png", false},
  };
  // What counts is whether the path climbs above its start at some point. scr/../../x.png goes one
  // folder down, back to the start, then one above it, and is refused. scr/../scr/x.png comes back
  // to the start but never rises above it, so it passes. A "." or a doubled slash changes no
  // depth.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    write_text(script, std::string("wait 10\nscreenshot ") + c.path + "\nquit\n");
    Outcome r = run_options({"-C", dir.string(), "--script", script.string()});
    // An accepted -C moves the whole process into dir, so each case returns to the starting folder
    // before the next.
    fs::current_path(before);
    if (c.refused) {
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find(":2:"), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(c.path), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.code, -1) << r.err;
    }
  }
  set_script({});
  PaceSpeedPercent = 0;
  fs::remove_all(dir);
}

TEST(RunnerScript, ParsesCommandsAndTaps) {
  std::vector<ScriptCommand> c;
  int line = 0;
  std::string message;
  // A byte-order mark, as some editors write, is no part of the first line.
  ASSERT_TRUE(parse_script("\xEF\xBB\xBF# a comment line\n"
                           "  wait 250   # settle\n"
                           "tap LTRIGGER+up\n"
                           "press B\r\n"
                           "release B\n"
                           "screenshot scr/after sum.png\n"
                           "send 92/abc.92s\n"
                           "speed 0\n"
                           "quit",
                           &c, &line, &message))
      << message;
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0].op, SCRIPT_WAIT);
  EXPECT_EQ(c[0].value, 250u);
  EXPECT_EQ(c[0].line, 2);
  EXPECT_EQ(c[1].op, SCRIPT_TAP);
  // Button names are read without regard to case, as "up" shows, and names joined by + become one
  // mask.
  EXPECT_EQ(c[1].value, BUTTON_LTRIGGER | BUTTON_UP);
  EXPECT_EQ(c[1].line, 3);
  EXPECT_EQ(c[2].op, SCRIPT_PRESS);
  // The line ends in \r\n, and the carriage return must not become part of the button name.
  EXPECT_EQ(c[2].value, BUTTON_B);
  EXPECT_EQ(c[3].op, SCRIPT_RELEASE);
  EXPECT_EQ(c[4].op, SCRIPT_SCREENSHOT);
  // A path runs to the end of its line, so a space inside it is kept.
  EXPECT_EQ(command_path(c[4]), "scr/after sum.png");
  EXPECT_EQ(c[5].op, SCRIPT_SEND);
  EXPECT_EQ(command_path(c[5]), "92/abc.92s");
  EXPECT_EQ(c[6].op, SCRIPT_SPEED);
  EXPECT_EQ(c[6].value, 0u);
  // The last command counts even without a newline after it.
  EXPECT_EQ(c[7].op, SCRIPT_QUIT);

  const struct {
    const char* text;
    int line;
    const char* says;
  } bad[] = {
      {"wait\n", 1, "milliseconds"},
      {"wait 1.5\n", 1, "'1.5'"},
      {"wait -3\n", 1, "'-3'"},
      {"tap A\ntap\n", 2, "button names"},
      {"tap A+\n", 1, "missing"},
      {"press START+JOY\n", 1, "'JOY'"},
      {"\n\nscreenshot\n", 3, "file name"},
      {"quit now\n", 1, "quit"},
      {"jump 3\n", 1, "'jump'"},
      {"speed fast\n", 1, "'fast'"},
      {"wait ticks\n", 1, "hardware ticks"},
      {"wait ticks 2.5\n", 1, "'2.5'"},
      {"wait ticksy\n", 1, "'ticksy'"},
  };
  // Line and message are cleared for each case, so that what the previous failure left behind
  // cannot satisfy the checks.
  for (const auto& b : bad) {
    line = 0;
    message.clear();
    EXPECT_FALSE(parse_script(b.text, &c, &line, &message)) << b.text;
    EXPECT_EQ(line, b.line) << b.text;
    EXPECT_NE(message.find(b.says), std::string::npos) << b.text << " -> " << message;
  }
}

// A long script takes memory in proportion to its text: here 3.5 million
// taps in 21 MB, each a command of its own.
TEST(RunnerScript, ALongScriptTakesMemoryInProportionToItsSize) {
  std::string text;
  for (int i = 0; i < 3500000; ++i) text += "tap A\n";
  std::vector<ScriptCommand> c;
  int line = 0;
  std::string message;
  ASSERT_TRUE(parse_script(text, &c, &line, &message)) << message;
  EXPECT_EQ(c.size(), 3500000u);
  // Capacity is measured rather than size, since spare room in the vector takes memory as well.
  // Each "tap A" line is 6 bytes, so the limit comes to 18 bytes per command, spare room included.
  EXPECT_LE(c.capacity() * sizeof(ScriptCommand), 3 * text.size()) << "bytes of commands";
}

TEST(RunnerScript, WaitsInEmulatedTime) {
  std::vector<ScriptCommand> c;
  int line = 0;
  std::string message;
  // Without the last argument, a plain wait stays in milliseconds and only "wait ticks" counts
  // ticks.
  ASSERT_TRUE(parse_script("wait ticks 2048\nwait 1000\ntap A\n", &c, &line, &message)) << message;
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].op, SCRIPT_WAIT_TICKS);
  EXPECT_EQ(c[0].value, 2048u);
  EXPECT_EQ(c[1].op, SCRIPT_WAIT);
  EXPECT_EQ(c[2].op, SCRIPT_TAP);

  // With emulated milliseconds every wait counts ticks (a tap's too, as it
  // runs).
  ASSERT_TRUE(parse_script("wait ticks 2048\nwait 1000\ntap A\nwait 7\n", &c, &line, &message, true)) << message;
  ASSERT_EQ(c.size(), 4u);
  // A second is 1600 ticks, so 1000 ms become 1600 and 7 ms become 11.2, cut to 11. A wait already
  // given in ticks stays at 2048. The 0 belongs to the tap, which the loop skips.
  const uint32_t ticks[] = {2048, 1600, 0, 11};
  for (size_t i : {0, 1, 3}) {
    EXPECT_EQ(c[i].op, SCRIPT_WAIT_TICKS) << i;
    EXPECT_EQ(c[i].value, ticks[i]) << i;
  }
}

TEST(RunnerScript, MessagesQuoteOutsideTextCutAndEscaped) {
  EXPECT_EQ(quoted_for_message("plain.png"), "plain.png");
  // The backslash is escaped as well, so an escape in a message cannot be confused with the same
  // characters typed in a script.
  EXPECT_EQ(quoted_for_message(std::string("a\x01\n\\\xff", 5)), "a\\x01\\x0A\\x5C\\xFF");
  // One 10 MB word with an escape character in fourth place: the message must stay short, show
  // that character as \x1B and mark the cut with dots inside the quotes.
  std::string huge(10 * 1024 * 1024, 'j');
  huge[3] = '\x1b';
  std::vector<ScriptCommand> c;
  int line = 0;
  std::string message;
  EXPECT_FALSE(parse_script(huge + "\n", &c, &line, &message));
  EXPECT_LT(message.size(), 200u) << message.substr(0, 200);
  EXPECT_NE(message.find("'jjj\\x1Bjjj"), std::string::npos) << message;
  EXPECT_NE(message.find("...'"), std::string::npos) << message;
}

// Gives each test a running SDL with an empty event queue. The script and the queue are shared by
// the whole process, so both are cleared again before SDL shuts down.
class ScriptEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_NE(SDL_SetVideoMode(400, 240, 16, 0), nullptr) << SDL_GetError();
    drain();
  }
  void TearDown() override {
    set_script({});
    drain();
    SDL_Quit();
  }
  static void drain() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
  }
  // The key events waiting in SDL's queue, as (down, scancode, symbol).
  static std::vector<std::tuple<bool, int, int>> queued() {
    std::vector<std::tuple<bool, int, int>> out;
    SDL_Event e;
    // Reading takes the events out, so each call reports only what arrived since the last one.
    // Events other than keys are dropped.
    while (SDL_PollEvent(&e))
      if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
        out.emplace_back(e.type == SDL_KEYDOWN, e.key.keysym.scancode, e.key.keysym.sym);
    return out;
  }
};

TEST_F(ScriptEvents, CommandsRunInOrderAsTimePasses) {
  std::vector<ScriptCommand> c;
  int line;
  std::string message;
  ASSERT_TRUE(parse_script("tap A\nwait 500\npress LTRIGGER+UP\nrelease UP\nwait ticks 100\nrelease LTRIGGER\n", &c,
                           &line, &message));
  set_script(c);

  // Each step stands for one button poll; queued() is the poll taking the events.
  using Event = std::tuple<bool, int, int>;
  // The first argument is wall time in milliseconds, the second the emulated tick count. The
  // result stays true while the script has something left to do.
  EXPECT_TRUE(script_step(1000, 0));
  EXPECT_EQ(queued(), (std::vector<Event>{{true, 29, SDLK_LCTRL}}));
  // The tap holds the button its 100 ms, however often the poll comes.
  for (uint32_t now : {1050u, 1060u, 1099u}) {
    EXPECT_TRUE(script_step(now, 0));
    EXPECT_TRUE(queued().empty()) << now;
  }
  EXPECT_TRUE(script_step(1100, 0));  // the tap's release, then the wait begins
  EXPECT_EQ(queued(), (std::vector<Event>{{false, 29, SDLK_LCTRL}}));
  // The 500 ms count from the tap's release at 1100, not from its press at 1000, so 1599 is still
  // too early and 1600 ends the wait.
  EXPECT_TRUE(script_step(1599, 0));
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(script_step(1600, 0));
  // UP comes before LTRIGGER although the script names them the other way round: the names form a
  // mask, which keeps no order.
  EXPECT_EQ(queued(), (std::vector<Event>{{true, 103, SDLK_UP}, {true, 15, SDLK_TAB}}));
  // The release waits until the poll has seen the press once more.
  EXPECT_TRUE(script_step(1600, 0));
  EXPECT_TRUE(queued().empty());
  EXPECT_TRUE(script_step(1600, 0));
  EXPECT_EQ(queued(), (std::vector<Event>{{false, 103, SDLK_UP}}));
  // Emulated time alone ends a wait in ticks, however much wall time passes.
  EXPECT_TRUE(script_step(90000, 50));
  EXPECT_TRUE(script_step(90000, 99));
  EXPECT_TRUE(queued().empty());
  // The tick count was 0 when this wait began, so it ends at exactly 100. The last release goes
  // out in the same step, and the script reports that it is finished.
  EXPECT_FALSE(script_step(90000, 100));
  EXPECT_EQ(queued(), (std::vector<Event>{{false, 15, SDLK_TAB}}));
  EXPECT_FALSE(script_step(95000, 9000));
  EXPECT_TRUE(queued().empty());
}

TEST_F(ScriptEvents, SpeedCommandsChangeThePaceInTurn) {
  std::vector<ScriptCommand> c;
  int line;
  std::string message;
  ASSERT_TRUE(parse_script("speed 250\nwait ticks 10\nspeed 0\nwait ticks 10\n", &c, &line, &message));
  PaceSpeedPercent = 100;
  set_script(c);
  // One step runs commands until something makes it wait: here the speed change and the start of
  // the first wait. That wait runs from tick 0, so tick 9 leaves the speed at 250 and tick 10 lets
  // the next command set it to 0.
  EXPECT_TRUE(script_step(0, 0));
  EXPECT_EQ(PaceSpeedPercent, 250);
  EXPECT_TRUE(script_step(0, 9));
  EXPECT_EQ(PaceSpeedPercent, 250);
  EXPECT_TRUE(script_step(0, 10));
  EXPECT_EQ(PaceSpeedPercent, 0);
}

TEST_F(ScriptEvents, PressesWithoutWaitsAllReachTheCalculator) {
  // Five taps of A with nothing between them must type five characters.
  std::string text;
  for (int i = 0; i < 5; i++) text += "press A\nrelease A\n";
  std::vector<ScriptCommand> c;
  int line;
  std::string message;
  ASSERT_TRUE(parse_script(text, &c, &line, &message));
  set_script(c);
  input_dispatch = DispatchState{};
  release_all_keys();
  // The key is looked up through the button map, so the test does not depend on which key A is
  // assigned to.
  const TiKey key = KeyTable[ButtonMap[LAYER_NORMAL][POSITION_A]].key;
  int presses = 0;
  bool before = false;
  for (int interval = 0; interval < 100; interval++) {
    ButtonSample s;
    poll_buttons(&s);
    dispatch_sample(s);
    bool now = KeyState[key] != 0;
    // Counts only the change from up to down, so a key held over several polls is one press. If a
    // release and the next press fell into the same poll, the count would drop below five.
    presses += now && !before;
    before = now;
  }
  EXPECT_EQ(presses, 5);
  EXPECT_FALSE(before);
}

TEST_F(ScriptEvents, PushedEventsReachTheButtonPoll) {
  std::vector<ScriptCommand> c;
  int line;
  std::string message;
  ASSERT_TRUE(parse_script("press A+B\n", &c, &line, &message));
  set_script(c);
  ButtonSample s;
  // Each poll takes one key event, so the two buttons of a single press command show up in two
  // successive polls.
  poll_buttons(&s);  // runs the script, then takes the first event
  EXPECT_EQ(s.mask, BUTTON_A);
  poll_buttons(&s);
  EXPECT_EQ(s.mask, BUTTON_A | BUTTON_B);
  ASSERT_TRUE(parse_script("release A+B\n", &c, &line, &message));
  set_script(c);
  poll_buttons(&s);
  poll_buttons(&s);
  EXPECT_EQ(s.mask, 0u);
}

TEST_F(ScriptEvents, ManyCommandsAtOnceLoseNoEvent) {
  // More presses and releases than SDL's queue holds, with no wait between.
  std::string text;
  // Each round makes four events, so with the final press there are 401. The 1000 polls below
  // leave more than two for each.
  for (int i = 0; i < 100; i++) text += "press X+Y\nrelease X+Y\n";
  text += "press B\n";
  std::vector<ScriptCommand> c;
  int line;
  std::string message;
  ASSERT_TRUE(parse_script(text, &c, &line, &message));
  set_script(c);
  ButtonSample s;
  int presses_of_x = 0;
  ButtonMask before = 0;
  for (int poll = 0; poll < 1000; poll++) {
    poll_buttons(&s);
    presses_of_x += (s.mask & BUTTON_X) && !(before & BUTTON_X);
    before = s.mask;
  }
  EXPECT_EQ(presses_of_x, 100);
  // Only B may be down at the end: a lost release would leave X or Y in the mask, and a lost last
  // command would leave B out.
  EXPECT_EQ(s.mask, BUTTON_B);
  ASSERT_TRUE(parse_script("release B\n", &c, &line, &message));
  set_script(c);
  poll_buttons(&s);
}

// Wall time in milliseconds for that many pacing calls, taken from a clock that never jumps back.
double time_calls(int calls) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; i++) pace_emulation();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ScriptEvents, PacingKeepsTheCalculatorsTickRate) {
  // At 400% a sixteen-tick period is 1000 / 400 ms: 100 periods take 250 ms.
  PaceSpeedPercent = 400;
  pace_emulation();  // sets the reference
  double ms = time_calls(100);
  EXPECT_GE(ms, 240.0);
  // Only an oversleep of seconds is a fault; a loaded machine adds some.
  EXPECT_LT(ms, 2000.0);

  // Time lost elsewhere (a menu) is not made up for by running unpaced.
  SDL_Delay(400);
  // This call absorbs the delay and is left out of the timing. At 2.5 ms a period, 400 ms are
  // worth 160 periods; if they were owed, the next 25 calls would return at once instead of taking
  // about 62 ms.
  pace_emulation();
  ms = time_calls(25);
  EXPECT_GE(ms, 55.0);

  // 0 is unpaced.
  PaceSpeedPercent = 0;
  // At 400% these 1000 calls would need 2500 ms, so staying under 500 shows that they do not wait.
  EXPECT_LT(time_calls(1000), 500.0);
}

}  // namespace
