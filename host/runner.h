// The program's command line, the button scripts of automated runs, and the
// pace of the emulation.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/buttons.h"

constexpr const char* POCKET92_VERSION = "0.1";

// Emulated speed in percent of the real calculator's 1024 hardware ticks a
// second; 0 runs as fast as the host allows. The program starts at 100; the
// library default is 0 so that tests driving the tick are never slowed.
extern int PaceSpeedPercent;
// Prints ticks and instructions per second once a second when set.
extern bool PaceStats;

enum ScriptOp : uint8_t {
  SCRIPT_WAIT,        // value: milliseconds of wall time
  SCRIPT_PRESS,       // value: buttons
  SCRIPT_RELEASE,     // value: buttons
  SCRIPT_SCREENSHOT,  // path
  SCRIPT_SEND,        // path: a calculator file sent over the link
  SCRIPT_SPEED,       // value: percent, as --speed
  SCRIPT_QUIT,
};

struct ScriptCommand {
  ScriptOp op;
  uint32_t value;
  std::string path;
  int line;  // in the script file, for messages
};

// Parses a script; on a bad line returns false with the line number and a
// message. "tap" becomes press, wait 100, release.
bool parse_script(const std::string& text, std::vector<ScriptCommand>* commands, int* bad_line,
                  std::string* message);

// The script of this run, started on the first button poll.
void set_script(std::vector<ScriptCommand> commands);
// Runs the commands that are due at wall time now_ms; returns false once the
// script has ended.
bool script_step(uint32_t now_ms);

// Parses the options and prepares the run: -C, --headless, --script,
// --speed, --help, --version. Returns -1 when the program should start, or
// the exit code to end with (0 after --help or --version, 2 on a bad option
// or script, with a message on standard error).
int runner_start(int argc, char** argv, FILE* out, FILE* err);
