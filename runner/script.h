// The button scripts of automated runs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/buttons.h"

enum ScriptOp : uint8_t {
  SCRIPT_WAIT,        // value: milliseconds of wall time
  SCRIPT_WAIT_TICKS,  // value: hardware ticks of emulated time (TICKS_PER_SECOND)
  SCRIPT_PRESS,       // value: buttons
  SCRIPT_RELEASE,     // value: buttons
  SCRIPT_SCREENSHOT,  // path
  SCRIPT_SEND,        // path: a calculator file sent over the link
  SCRIPT_SPEED,       // value: percent, as --speed
  SCRIPT_QUIT,
  SCRIPT_TAP,         // value: buttons; press, its wait, release
};

// Small, so that a long script takes memory in proportion to its text: a
// path is kept once in the parse's list of paths.
struct ScriptCommand {
  ScriptOp op;
  uint32_t value;
  int line;       // in the script file, for messages
  uint32_t path;  // index of its path, for screenshot and send
};

// The path of a command of the last parse ("" for none).
const std::string& command_path(const ScriptCommand& c);

// Parses a script (it may begin with a UTF-8 byte-order mark); on a bad
// line returns false with the line number and a message. "tap" is press,
// 100 ms, release. With emulated_ms every "wait MS" (and a tap's wait)
// counts emulated milliseconds instead of wall time, as "wait ticks N"
// always does. The paths of the commands are kept until the next parse.
bool parse_script(const std::string& text, std::vector<ScriptCommand>* commands, int* bad_line,
                  std::string* message, bool emulated_ms = false);

// The paths a run's script writes stay inside the data directory: a
// screenshot's path that is absolute or climbs out with ".." is refused
// like a bad line.
bool check_script_paths(const std::vector<ScriptCommand>& commands, int* bad_line, std::string* message);

// A run's script ends: one whose last command is not "quit" gets, after
// it, one more second of the calculator and "quit"; an empty one just
// "quit", so that it ends at once.
void end_script_with_quit(std::vector<ScriptCommand>* commands);

// The script of this run, started on the first button poll.
void set_script(std::vector<ScriptCommand> commands);
// Runs the commands that are due at wall time now_ms and emulated time
// now_ticks; called once per button poll. A press or release goes out only
// once the poll has taken the previous one's events and seen that state
// for one more poll, so that every scripted change reaches the input
// dispatch. Returns false once the script has ended.
bool script_step(uint32_t now_ms, uint64_t now_ticks);
// True while the script has commands left to run.
bool script_running();
// The number of script commands that failed so far (a screenshot or a send);
// a run with failures ends with exit code 1 at "quit".
int script_failures();

// A piece of outside text for a message: cut to longest characters, with
// non-printable bytes escaped.
std::string quoted_for_message(const std::string& text, size_t longest = 40);
// Paths are longer than words and still worth showing whole.
constexpr size_t QUOTED_PATH_LENGTH = 256;
