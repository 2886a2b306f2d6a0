// The whole program on a fixed amount of emulated time: boots a ROM image
// headless in a data directory of its own, lets it run unpaced and prints
// emulated seconds, host seconds and their ratio. Under callgrind it counts
// the host instructions of the measured time alone.
//
//   system-bench [--rom IMAGE | --busy] [--mode 0-3] [--seconds S]
//                [--warmup S] [--fps] [--script FILE | --grey] [--callgrind]
//   system-bench --menu-steps N
//
// Emulated time is counted in hardware ticks (1600 a second, the real
// calculator's), so the work is the same on every host; the script's waits
// and the button times are emulated milliseconds. --menu-steps moves the
// main menu's highlight N times after the warm-up, each time drawing the
// frame its loop shows, and ends there.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_start.h"
#include "cpu/execution.h"
#include "input/dispatch.h"
#include "menus/main_menu.h"
#include "platform/screen.h"
#include "runner/pacing.h"
#include "runner/script.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define P92_HAVE_CALLGRIND 1
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

namespace fs = std::filesystem;

namespace {

constexpr int PERIODS_PER_SECOND = TICKS_PER_SECOND / 16;  // the tick's frame work

struct Options {
  std::string rom = POCKET92_OUT_DIR "/firmware/pocket92.rom";
  // Our benchmark image: computing without pause for far longer than a run.
  static constexpr const char* busy_rom = POCKET92_OUT_DIR "/bench/bench.rom";
  std::string data = POCKET92_OUT_DIR "/data";
  int mode = 3;
  double seconds = 10;
  double warmup = 2;
  bool fps = false;
  std::string script;
  bool grey = false;
  bool callgrind = false;
  long menu_steps = -1;
};

// --grey: our firmware's grey test card, 2ND+F1 (L held: A, then UP), open
// two seconds in; the warm-up covers it.
constexpr const char* GREY_CARD_SCRIPT =
    "wait 1500\ntap X\nwait 100\npress LTRIGGER\nwait 50\ntap A\nwait 50\ntap UP\nwait 50\nrelease LTRIGGER\n";
constexpr double GREY_CARD_WARMUP = 3;

Options options;
fs::path home;
long warmup_periods, measured_periods;
long periods;
uint64_t instructions_at_start;
std::chrono::steady_clock::time_point host_start;

void finish() {
  CALLGRIND_TOGGLE_COLLECT;
  double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
  double emulated = static_cast<double>(measured_periods) / PERIODS_PER_SECOND;
  uint64_t instructions = executed_instructions() - instructions_at_start;
  std::error_code error;
  uintmax_t link_bytes = fs::file_size(home / "dev/ti", error);
  if (error) link_bytes = 0;
  std::printf("mode=%d emulated_seconds=%.3f instructions=%" PRIu64 " host_seconds=%.3f speed=%.2f link_bytes=%ju\n",
              options.mode, emulated, instructions, host, host > 0 ? emulated / host : 0.0, link_bytes);
  std::fflush(stdout);
  fs::remove_all(home, error);
  shutdown_and_exit(0);
}

void on_period() {
  ++periods;
  if (periods == warmup_periods) {
    instructions_at_start = executed_instructions();
    host_start = std::chrono::steady_clock::now();
    CALLGRIND_TOGGLE_COLLECT;
  } else if (periods == warmup_periods + measured_periods) {
    finish();
  }
  if (options.menu_steps >= 0 && periods == warmup_periods) {
    for (long i = 0; i < options.menu_steps; ++i) {
      main_menu_item = (main_menu_item + 1) % MAIN_MENU_ITEM_COUNT;
      draw_main_menu();
    }
    std::printf("menu_steps=%ld\n", options.menu_steps);
    std::fflush(stdout);
    std::error_code error;
    fs::remove_all(home, error);
    shutdown_and_exit(0);
  }
}

bool parse_seconds(const char* text, double* out) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end || !(v >= 0) || v > 100000) return false;
  *out = v;
  return true;
}

int usage(const char* message) {
  if (message) std::fprintf(stderr, "system-bench: %s\n", message);
  std::fprintf(stderr,
               "usage: system-bench [--rom IMAGE | --busy] [--data DIR] [--mode 0-3] [--seconds S] [--warmup S]\n"
               "                    [--fps] [--script FILE | --grey] [--callgrind]\n"
               "       system-bench --menu-steps N\n");
  return 2;
}

int parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    auto take = [&]() {
      ++i;
      return value;
    };
    if (arg == "--callgrind") {
      options.callgrind = true;
    } else if (arg == "--fps") {
      options.fps = true;
    } else if (arg == "--busy") {
      options.rom = Options::busy_rom;
    } else if (arg == "--grey") {
      options.grey = true;
    } else if (!value) {
      return usage(("unknown option or missing value: " + arg).c_str());
    } else if (arg == "--rom") {
      options.rom = take();
    } else if (arg == "--data") {
      options.data = take();
    } else if (arg == "--script") {
      options.script = take();
    } else if (arg == "--mode") {
      const char* text = take();
      if (std::strlen(text) != 1 || text[0] < '0' || text[0] > '3') return usage("--mode wants 0, 1, 2 or 3");
      options.mode = text[0] - '0';
    } else if (arg == "--menu-steps") {
      char* end = nullptr;
      options.menu_steps = std::strtol(take(), &end, 10);
      if (!end || *end || options.menu_steps < 0 || options.menu_steps > 100000)
        return usage("--menu-steps wants a number of steps");
    } else if (arg == "--seconds" || arg == "--warmup") {
      double* into = arg == "--seconds" ? &options.seconds : &options.warmup;
      if (!parse_seconds(take(), into)) return usage((arg + " wants a number of emulated seconds").c_str());
    } else {
      return usage(("unknown option " + arg).c_str());
    }
  }
  if (options.grey && !options.script.empty()) return usage("--grey runs a script of its own");
  if (options.grey && options.warmup < GREY_CARD_WARMUP) options.warmup = GREY_CARD_WARMUP;
  return -1;
}

// Runs this same command under callgrind with collection off until the
// measured time starts, and adds the host instructions it counted.
int run_under_callgrind(int argc, char** argv) {
#ifndef P92_HAVE_CALLGRIND
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "system-bench: built without valgrind's headers, --callgrind is not available\n");
  return 1;
#else
  fs::path out = fs::temp_directory_path() / ("system-bench-" + std::to_string(getpid()) + ".callgrind");
  std::vector<std::string> args = {"valgrind", "--tool=callgrind", "--collect-atstart=no",
                                   "--callgrind-out-file=" + out.string(), "-q",
                                   fs::canonical("/proc/self/exe").string()};
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--callgrind") != 0) args.push_back(argv[i]);
  std::vector<char*> c_args;
  for (std::string& a : args) c_args.push_back(a.data());
  c_args.push_back(nullptr);
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    execvp("valgrind", c_args.data());
    std::fprintf(stderr, "system-bench: cannot run valgrind\n");
    std::_Exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fs::remove(out);
    return 1;
  }
  std::ifstream in(out);
  std::string line;
  unsigned long long total = 0;
  bool found = false;
  while (std::getline(in, line)) {
    if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
      total = std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10);
      found = true;
    }
  }
  fs::remove(out);
  if (!found) {
    std::fprintf(stderr, "system-bench: no totals in callgrind's output\n");
    return 1;
  }
  std::printf("host_instructions=%llu per_emulated_second=%.0f\n", total, total / options.seconds);
  return 0;
#endif
}

bool prepare_home() {
  std::error_code error;
  char name[] = "/tmp/system-bench-XXXXXX";
  if (!mkdtemp(name)) return false;
  home = name;
  fs::copy(options.data, home, fs::copy_options::recursive, error);
  if (error) {
    std::fprintf(stderr, "system-bench: cannot copy the data directory %s: %s\n", options.data.c_str(),
                 error.message().c_str());
    return false;
  }
  fs::copy_file(options.rom, home / "ti92.rom", fs::copy_options::overwrite_existing, error);
  if (error) {
    std::fprintf(stderr, "system-bench: cannot copy the ROM image %s: %s\n", options.rom.c_str(),
                 error.message().c_str());
    return false;
  }
  // A plain file as the link device collects what the calculator sends.
  std::ofstream(home / "dev/ti").flush();
  std::ofstream(home / "ti92.cfg") << "ti92_render_mode=" << options.mode << "\nti92_view_fps=" << options.fps
                                   << "\n";
  return true;
}

bool load_script() {
  std::ostringstream text;
  if (options.grey) {
    text << GREY_CARD_SCRIPT;
  } else {
    if (options.script.empty()) return true;
    std::ifstream in(options.script, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "system-bench: cannot read the script %s\n", options.script.c_str());
      return false;
    }
    text << in.rdbuf();
  }
  std::vector<ScriptCommand> commands;
  int line = 0;
  std::string message;
  if (!parse_script(text.str(), &commands, &line, &message, true)) {
    std::fprintf(stderr, "system-bench: %s:%d: %s\n", options.script.c_str(), line, message.c_str());
    return false;
  }
  set_script(std::move(commands));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int code = parse(argc, argv);
  if (code >= 0) return code;
  if (options.callgrind) return run_under_callgrind(argc, argv);
  if (!load_script() || !prepare_home()) return 1;
  if (chdir(home.c_str()) != 0) return 1;
  setenv("SDL_VIDEODRIVER", "dummy", 1);

  warmup_periods = static_cast<long>(options.warmup * PERIODS_PER_SECOND + 0.5);
  measured_periods = static_cast<long>(options.seconds * PERIODS_PER_SECOND + 0.5);
  if (measured_periods < 1) return usage("--seconds must be at least 1/100");
  if (warmup_periods < 1) warmup_periods = 1;
  PaceSpeedPercent = 0;
  ButtonTimesEmulated = true;
  PeriodHook = on_period;
  // The start-up menu waits for a person; the benchmark goes straight on.
  input_dispatch.first_call = false;
  program_start();
  return 1;
}
