// The command line of the program. Without options it starts as always;
// the options serve automated runs and desktop use.
#include "app/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/debugger.h"
#include "app/installed_home.h"
#include "app/version.h"
#include "input/desktop_keys.h"
#include "platform/screen.h"
#include "runner/gdb_stub.h"
#include "runner/pacing.h"
#include "runner/script.h"

namespace {

void usage(FILE* out) {
  std::fprintf(out,
               "Usage: pocket92 [OPTION]...\n"
               "Runs the TI-92 emulator in the current directory (its data directory).\n"
               "\n"
               "  -C DIR            change to DIR first and use it as the data directory\n"
               "  --headless        run without a window (SDL's dummy video driver)\n"
               "  --script FILE     press buttons and take screenshots as FILE says\n"
               "  --emulated-time   every 'wait MS' of the script counts emulated time\n"
               "  --speed PERCENT   pace to PERCENT of the calculator's speed for this run\n"
               "                    (default: the settings' Speed, 100 unless changed; 0 runs\n"
               "                    as fast as the host allows). 100%% is the real\n"
               "                    calculator's 1600 hardware ticks a second: its timer\n"
               "                    counts once every 6250 processor cycles at 10 MHz\n"
               "  --stats           print emulated ticks and instructions per second\n"
               "  --scale N         show the screen N times larger in a desktop window (1-6;\n"
               "                    default: the largest up to 3 that fits)\n"
               "  --keys LAYOUT     'pc': the PC keyboard types on the calculator (default in\n"
               "                    a desktop window); 'console': the console's twelve buttons\n"
               "  --gdb PORT        let gdb attach on 127.0.0.1:PORT (target remote :PORT)\n"
               "  --help            show this help and exit\n"
               "  --version         show the version and exit\n"
               "\n"
               "A script has one command a line; # starts a comment:\n"
               "  wait MS           let MS milliseconds pass\n"
               "  wait ticks N      let N hardware ticks of emulated time pass (1600 a second)\n"
               "  press NAMES       hold buttons, e.g. press LTRIGGER+A\n"
               "  release NAMES     let them go\n"
               "  tap NAMES         press, 100 ms, release\n"
               "  screenshot PATH   write the screen as a PNG picture\n"
               "  send PATH         send a calculator file over the link\n"
               "  speed PERCENT     pace from now on as --speed does\n"
               "  quit              end the program (exit code 0, nothing saved)\n"
               "Buttons: UP RIGHT DOWN LEFT X A B Y SELECT START LTRIGGER RTRIGGER.\n");
}

// Writes *out only on success, so a refused text leaves the caller's value alone. "150" gives 150;
// "150%" is refused because strtol stops at the percent sign, and "abc" because it stops at the
// first letter.
bool parse_percent(const char* text, int* out) {
  // strtol turns an empty text into 0 with nothing left over, which would pass the test below as
  // speed 0.
  if (!*text) return false;
  char* end = nullptr;
  // strtol sets errno when the number overflows a long but does not clear it otherwise, so an
  // older error would look like a failure here.
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (errno || *end || v < 0 || v > 100000) return false;
  *out = static_cast<int>(v);
  return true;
}

// A script may come from a pipe (a shell's <(...)), so this one waits for
// its writer; the reason of a failure is left in errno.
bool read_file(const char* path, std::string* text) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  struct stat status;
  // Opening a directory for reading can succeed, so it is refused by its type. errno is set after
  // fclose, which may change it.
  if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    std::fclose(file);
    errno = EISDIR;
    return false;
  }
  // Read in pieces until fread gives 0, since a pipe has no size to ask for beforehand.
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
  // fread gives 0 both at the end and on an error; only ferror tells them apart. The errno of the
  // read is kept across fclose for the caller's message.
  bool failed = std::ferror(file) != 0;
  int saved = errno;
  std::fclose(file);
  errno = saved;
  return !failed;
}

}  // namespace

// Works in two stages: the loop only fills locals, and the globals and the working directory are
// touched after every option has passed. Arguments are taken from left to right, so a repeated
// option's last value wins, and --help ends the run with 0 only if nothing before it was refused.
int runner_start(int argc, char** argv, FILE* out, FILE* err) {
  const char* directory = nullptr;
  const char* script_path = nullptr;
  bool headless = false;
  // parse_percent never gives a negative number, so -1 stays distinct from a requested 0.
  int speed = -1;  // ti92.cfg's
  bool stats = false;
  bool emulated_time = false;
  const char* keys = nullptr;
  // Neither --scale nor --gdb accepts 0, so 0 in these two means the option was not given.
  int scale = 0;
  int gdb_port = 0;

  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    // Steps i past the argument, so the loop does not take it for an option. Whatever follows is
    // taken, even with a dash in front: "--script --stats" names a script called --stats.
    auto value = [&](const char** into) {
      if (i + 1 >= argc) {
        std::fprintf(err, "pocket92: option '%s' needs an argument\n", arg);
        return false;
      }
      *into = argv[++i];
      return true;
    };
    // A value the option cannot take: the message, and the exit status.
    auto refuse = [&](const char* wants, const char* text) {
      std::fprintf(err, "pocket92: option '%s' wants %s, not '%s'\n", arg, wants, quoted_for_message(text).c_str());
      return 2;
    };
    if (!std::strcmp(arg, "--help")) {
      usage(out);
      return 0;
    } else if (!std::strcmp(arg, "--version")) {
      std::fprintf(out, "pocket92 %s\n", POCKET92_VERSION);
      return 0;
    } else if (!std::strcmp(arg, "-C")) {
      if (!value(&directory)) return 2;
    } else if (!std::strcmp(arg, "--headless")) {
      headless = true;
    } else if (!std::strcmp(arg, "--script")) {
      if (!value(&script_path)) return 2;
    } else if (!std::strcmp(arg, "--speed")) {
      const char* text;
      if (!value(&text)) return 2;
      if (!parse_percent(text, &speed)) return refuse("a percentage from 0 to 100000", text);
    } else if (!std::strcmp(arg, "--scale")) {
      const char* text;
      if (!value(&text)) return 2;
      // The order matters for an empty text: its terminator is below '1', so text[1] is not read.
      // "12" fails on its second character.
      if (text[0] < '1' || text[0] > '6' || text[1] != '\0') return refuse("a whole number from 1 to 6", text);
      scale = text[0] - '0';
    } else if (!std::strcmp(arg, "--keys")) {
      if (!value(&keys)) return 2;
      if (std::strcmp(keys, "pc") != 0 && std::strcmp(keys, "console") != 0) return refuse("'pc' or 'console'", keys);
    } else if (!std::strcmp(arg, "--gdb")) {
      const char* text;
      if (!value(&text)) return 2;
      char* end = nullptr;
      errno = 0;
      long port = std::strtol(text, &end, 10);
      // The range is tested on the long, before the cast to int could cut a large number down.
      if (!*text || *end || errno || port < 1 || port > 65535) return refuse("a port number from 1 to 65535", text);
      gdb_port = static_cast<int>(port);
    } else if (!std::strcmp(arg, "--emulated-time")) {
      emulated_time = true;
    } else if (!std::strcmp(arg, "--stats")) {
      stats = true;
    } else {
      std::fprintf(err, "pocket92: unknown option '%s'\nTry 'pocket92 --help'.\n", quoted_for_message(arg).c_str());
      return 2;
    }
  }

  // The script is read where the program was started, before -C: its own
  // paths (screenshots, files to send) are then taken in the data directory.
  std::vector<ScriptCommand> commands;
  // Parsed only after the option loop because the parser needs emulated_time, and --emulated-time
  // may stand after --script.
  if (script_path) {
    std::string text;
    if (!read_file(script_path, &text)) {
      // Fetched first, as building the quoted path could change errno.
      const char* reason = std::strerror(errno);
      std::fprintf(err, "pocket92: cannot read the script '%s': %s\n",
                   quoted_for_message(script_path, QUOTED_PATH_LENGTH).c_str(), reason);
      return 2;
    }
    int line = 0;
    std::string message;
    if (!parse_script(text, &commands, &line, &message, emulated_time) ||
        !check_script_paths(commands, &line, &message)) {
      std::fprintf(err, "pocket92: %s:%d: %s\n", quoted_for_message(script_path, QUOTED_PATH_LENGTH).c_str(), line, message.c_str());
      return 2;
    }
  }
  // Both 0 (not installed) and 1 (entered) go on. With -C the installed home is neither created
  // nor entered.
  if (!directory && enter_installed_home(err) < 0) return 2;
  if (directory && chdir(directory) != 0) {
    const char* reason = std::strerror(errno);
    std::fprintf(err, "pocket92: cannot change to the directory '%s': %s\n",
                 quoted_for_message(directory, QUOTED_PATH_LENGTH).c_str(), reason);
    return 2;
  }
  // The last step that can fail: past it the run goes ahead, so the settings below are not made
  // for a run that ends here.
  if (gdb_port) {
    std::string reason;
    if (!gdb_stub_listen(gdb_port, &reason)) {
      std::fprintf(err, "pocket92: cannot listen for gdb on 127.0.0.1:%d: %s\n", gdb_port, reason.c_str());
      return 2;
    }
    // register_front_end reads this in program_start, so the options must be handled before that
    // call.
    debugger_wanted = true;
  }
  // The 1 replaces a driver already named in the environment. SDL looks at the variable when its
  // video starts, so it has to be set before the screen is opened.
  if (headless) setenv("SDL_VIDEODRIVER", "dummy", 1);
  PaceSpeedPercent = speed;
  PaceStats = stats;
  ButtonTimesEmulated = emulated_time;
  // Decided by the path and not by the number of commands, so a script holding only comments is
  // still set. commands is moved from here and must not be used afterwards.
  if (script_path) {
    end_script_with_quit(&commands);
    set_script(std::move(commands));
  }
  ScreenScale = scale;
  // A script's presses are the console's buttons, whatever the window.
  key_layout_choice = keys ? (keys[0] == 'p' ? KeyLayoutChoice::PcKeyboard : KeyLayoutChoice::Console)
                      : script_path ? KeyLayoutChoice::Console
                                    : KeyLayoutChoice::Auto;
  return -1;
}
