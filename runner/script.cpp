// Button scripts: parsed at start, then run from the button poll while the
// emulation goes on. Button events enter the event queue as the console's
// key events, so they take the same path as real presses.
#include "runner/script.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "machine/link_port.h"
#include "platform/screen.h"
#include "platform/screenshot.h"
#include "runner/pacing.h"

namespace {

constexpr uint32_t TAP_MS = 100;
// 86,400,000 ms stays below 2^31, which the signed time comparisons in script_step depend on; as
// ticks it is 138,240,000, which still fits a command's 32-bit value.
constexpr uint32_t LONGEST_WAIT_MS = 24u * 3600u * 1000u;

// Owned here once set_script has moved it in. `sending` points at an element, so the vector must
// not grow or be replaced while that pointer is set.
std::vector<ScriptCommand> script;
// File names of the last parsed script, which commands refer to by index. Entry 0 stays empty and
// serves commands that have no path.
std::vector<std::string> paths = {""};
// The tap under way: 0 not pressed yet, 1 pressed and waiting, 2 to release.
int tap_stage = 0;
uint32_t tap_wait = 0;  // in milliseconds, or ticks with tap_in_ticks
bool tap_in_ticks = false;
size_t next_command = 0;
// Tells whether the deadline of the current wait or tap has been set. Both kinds of command share
// it and the two deadlines below, so it has to be false again when a command ends.
bool waiting = false;
uint32_t wait_until = 0;
uint64_t wait_until_tick = 0;
int failures = 0;

// Each press or release is held until the poll has taken its events and
// seen the new state once more: the input dispatch then acts on it (a
// release one interval late), and the next change cannot merge with it.
uint64_t steps = 0;
// Set when button events are pushed, cleared by the first step that finds the key events gone from
// the queue.
bool events_out = false;
uint64_t change_allowed_at = 0;

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

// Splits at each '+', ignoring case and blanks around a name: "LTRIGGER + up" gives both bits. An
// empty part, as in "A+", is an error. On failure the mask may already hold the names before the
// bad one.
bool parse_buttons(const std::string& names, uint32_t* mask, std::string* message) {
  *mask = 0;
  size_t start = 0;
  while (true) {
    size_t plus = names.find('+', start);
    std::string name = trim(names.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    const ButtonKey* found = nullptr;
    for (const ButtonKey& key : ButtonKeys)
      if (strcasecmp(key.name, name.c_str()) == 0) found = &key;
    if (!found) {
      *message = name.empty() ? "a button name is missing" : "unknown button '" + quoted_for_message(name) + "'";
      return false;
    }
    *mask |= found->bit;
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

bool parse_number(const std::string& text, uint32_t* ms, uint32_t largest = LONGEST_WAIT_MS) {
  // strtoul would accept leading blanks and a sign, turning "-1" into a huge number, so the first
  // character has to be a digit.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // errno catches a number too large for unsigned long, *end anything left after the digits, as in
  // "10ms". The limit check comes before the narrowing to 32 bits.
  if (errno || *end || v > largest) return false;
  *ms = static_cast<uint32_t>(v);
  return true;
}

// Several buttons go out in the order of ButtonKeys, whatever order the script names them in.
void push_buttons(uint32_t mask, bool down) {
  for (const ButtonKey& key : ButtonKeys)
    if (mask & key.bit) push_button_key_event(key, down);
}

// If a press is pushed in step 10 and step 11 finds the queue empty, change_allowed_at becomes 12,
// so step 11 still refuses a change and step 12 takes it.
bool change_may_go_out() { return !events_out && steps >= change_allowed_at; }

// A failure does not stop the script: it is counted and printed here, and the count decides the
// exit status at quit.
void fail_command(const ScriptCommand& c, const char* what, const char* reason) {
  failures++;
  std::fprintf(stderr, "pocket92: script line %d: cannot %s '%s': %s\n", c.line, what,
               quoted_for_message(command_path(c), QUOTED_PATH_LENGTH).c_str(), reason);
}

// The send whose transfer is still under way, if any: one the calculator
// gives up on fails as a refused one does.
const ScriptCommand* sending = nullptr;

// Settles a finished transfer once: `sending` is cleared whatever the outcome, so later calls do
// nothing and a failure is not counted twice.
void check_sent() {
  if (!sending || transfer_outcome() == TRANSFER_RUNNING) return;
  if (transfer_outcome() != TRANSFER_TAKEN) fail_command(*sending, "send", "the calculator did not take it (no answer)");
  sending = nullptr;
}

}  // namespace

// Makes script text printable for a message: a tab becomes \x09. The backslash is escaped too, so
// that an escape cannot be confused with the same characters typed in the script. `longest` counts
// characters of the input, not of the longer escaped result.
std::string quoted_for_message(const std::string& text, size_t longest) {
  std::string out;
  size_t shown = 0;
  for (unsigned char c : text) {
    // A text of exactly `longest` characters is shown whole; the dots appear when one more
    // follows.
    if (shown++ == longest) {
      out += "...";
      break;
    }
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    }
  }
  return out;
}

// Stops at the first bad line, leaving the commands before it in the vector. The path table is
// replaced even then, so commands from an earlier parse no longer find their own file names.
bool parse_script(const std::string& text, std::vector<ScriptCommand>* commands, int* bad_line,
                  std::string* message, bool emulated_ms) {
  commands->clear();
  paths.assign(1, "");
  // One command a line at most: the vector grows once.
  commands->reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  int number = 0;
  size_t pos = 0;
  // A UTF-8 byte order mark would otherwise become part of the first command word.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  // With <=, a last line without a newline is read too. A text ending in a newline gives one more
  // empty line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    number++;
    // A '#' starts a comment anywhere in the line, so a file name cannot contain one.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    // Also removes the '\r' of lines that end in CR LF.
    line = trim(line);
    if (line.empty()) continue;

    size_t space = line.find_first_of(" \t");
    std::string word = line.substr(0, space);
    std::string arg = space == std::string::npos ? "" : trim(line.substr(space));
    // Starts out as a quit, so the "quit" branch below can push it unchanged; the other branches
    // set their own op.
    ScriptCommand c{SCRIPT_QUIT, 0, number, 0};
    auto fail = [&](const std::string& why) {
      *bad_line = number;
      *message = why;
      return false;
    };

    if (word == "wait") {
      // "ticks" has to be a whole word: "ticks5" goes to the millisecond branch and is refused
      // there as no number.
      if (arg.compare(0, 5, "ticks") == 0 && (arg.size() == 5 || std::isspace(static_cast<unsigned char>(arg[5])))) {
        std::string count = trim(arg.substr(5));
        if (!parse_number(count, &c.value, LONGEST_WAIT_MS / 1000 * TICKS_PER_SECOND))
          return fail("'wait ticks' wants a number of hardware ticks, not '" + quoted_for_message(count) + "'");
        c.op = SCRIPT_WAIT_TICKS;
      } else {
        if (!parse_number(arg, &c.value))
          return fail("'wait' wants a number of milliseconds, not '" + quoted_for_message(arg) + "'");
        c.op = SCRIPT_WAIT;
      }
      commands->push_back(c);
    } else if (word == "press" || word == "release" || word == "tap") {
      std::string why;
      if (arg.empty()) return fail("'" + word + "' wants button names, such as A or LTRIGGER+UP");
      if (!parse_buttons(arg, &c.value, &why)) return fail(why);
      if (word == "release") {
        c.op = SCRIPT_RELEASE;
        commands->push_back(c);
      } else {
        c.op = word == "tap" ? SCRIPT_TAP : SCRIPT_PRESS;
        commands->push_back(c);
      }
    } else if (word == "screenshot" || word == "send") {
      if (arg.empty()) return fail("'" + word + "' wants a file name");
      c.op = word == "send" ? SCRIPT_SEND : SCRIPT_SCREENSHOT;
      // The index is taken before the name is added, so it is that of the new entry; the first
      // file name gets 1.
      c.path = static_cast<uint32_t>(paths.size());
      paths.push_back(arg);
      commands->push_back(c);
    } else if (word == "speed") {
      if (!parse_number(arg, &c.value) || c.value > 100000)
        return fail("'speed' wants a percentage from 0 to 100000, not '" + quoted_for_message(arg) + "'");
      c.op = SCRIPT_SPEED;
      commands->push_back(c);
    } else if (word == "quit") {
      if (!arg.empty()) return fail("'quit' takes nothing after it");
      commands->push_back(c);
    } else {
      return fail("unknown command '" + quoted_for_message(word) + "'");
    }
  }
  tap_in_ticks = emulated_ms;
  // Rounded to the nearest tick: 100 ms gives (160000 + 500) / 1000 = 160 ticks.
  tap_wait = emulated_ms ? static_cast<uint32_t>((uint64_t{TAP_MS} * TICKS_PER_SECOND + 500) / 1000) : TAP_MS;
  // Millisecond waits become tick waits, so script_step needs no second mode for them. 1 ms is 1.6
  // ticks and becomes 2; the 64-bit product keeps long waits from overflowing.
  if (emulated_ms) {
    for (ScriptCommand& c : *commands) {
      if (c.op != SCRIPT_WAIT) continue;
      c.op = SCRIPT_WAIT_TICKS;
      c.value = static_cast<uint32_t>((uint64_t{c.value} * TICKS_PER_SECOND + 500) / 1000);
    }
  }
  return true;
}

// Checks the text of screenshot paths without touching the file system; send paths are not
// examined. "a/../b" goes through depths 1, 0, 1 and passes, while "a/../../b" reaches -1 and is
// refused.
bool check_script_paths(const std::vector<ScriptCommand>& commands, int* bad_line, std::string* message) {
  for (const ScriptCommand& c : commands) {
    if (c.op != SCRIPT_SCREENSHOT) continue;
    const std::string& path = command_path(c);
    bool outside = path[0] == '/';
    // Each ".." must find a folder of the path before it to climb out of.
    int depth = 0;
    size_t start = 0;
    while (!outside && start <= path.size()) {
      size_t slash = path.find('/', start);
      if (slash == std::string::npos) slash = path.size();
      std::string part = path.substr(start, slash - start);
      if (part == "..")
        outside = --depth < 0;
      else if (!part.empty() && part != ".")
        ++depth;
      start = slash + 1;
    }
    if (outside) {
      *bad_line = c.line;
      *message = "'screenshot' writes inside the data directory, not at '" + quoted_for_message(path, QUOTED_PATH_LENGTH) + "'";
      return false;
    }
  }
  return true;
}

// Gives the last command one emulated second to take effect before the quit. An empty script gets
// the quit alone, and a script already ending in quit is left as it is.
void end_script_with_quit(std::vector<ScriptCommand>* commands) {
  if (!commands->empty() && commands->back().op == SCRIPT_QUIT) return;
  int line = commands->empty() ? 1 : commands->back().line + 1;
  if (!commands->empty()) commands->push_back({SCRIPT_WAIT_TICKS, TICKS_PER_SECOND, line, 0});
  commands->push_back({SCRIPT_QUIT, 0, line, 0});
}

// Expects commands of the latest parse_script, whose path table and tap timing they use.
void set_script(std::vector<ScriptCommand> commands) {
  script = std::move(commands);
  next_command = 0;
  waiting = false;
  failures = 0;
  events_out = false;
  // `steps` keeps counting from one script to the next, so the new script may press at its first
  // step.
  change_allowed_at = steps;
  sending = nullptr;
  tap_stage = 0;
}

// The reference holds until the next parse_script; an index out of range gives the empty entry.
const std::string& command_path(const ScriptCommand& c) { return c.path < paths.size() ? paths[c.path] : paths[0]; }

int script_failures() { return failures; }

// Turns false once the last command is taken, even if its button events are still queued or its
// transfer is running.
bool script_running() { return next_command < script.size(); }

// Runs commands until one has to wait, so several can complete in a single poll. True means that
// the script is held at a command, false that none is left. Transfers are still followed up after
// the end.
bool script_step(uint32_t now_ms, uint64_t now_ticks) {
  steps++;
  check_sent();
  if (events_out && !key_events_queued()) {
    // The last event went out in the previous poll; this one sees it again.
    events_out = false;
    change_allowed_at = steps + 1;
  }
  while (next_command < script.size()) {
    const ScriptCommand& c = script[next_command];
    if (c.op == SCRIPT_TAP) {
      // As press, wait 100 ms (emulated with --emulated-time), release.
      if (tap_stage == 0) {
        if (!change_may_go_out()) return true;
        push_buttons(c.value, true);
        events_out = true;
        tap_stage = 1;
        waiting = false;
        continue;
      }
      if (tap_stage == 1) {
        if (!waiting) {
          waiting = true;
          wait_until = now_ms + TAP_MS;
          wait_until_tick = now_ticks + tap_wait;
        }
        // The signed difference keeps working when the millisecond clock wraps: with now at
        // 0xFFFFFFF8 and the deadline at 0x10 it is -24, so the tap still waits. Ticks are 64-bit
        // and are compared directly.
        if (tap_in_ticks ? now_ticks < wait_until_tick : static_cast<int32_t>(now_ms - wait_until) < 0) return true;
        waiting = false;
        tap_stage = 2;
        continue;
      }
      // The hold time may end before the press has been seen; the release then waits for later
      // polls.
      if (!change_may_go_out()) return true;
      push_buttons(c.value, false);
      events_out = true;
      tap_stage = 0;
      next_command++;
      continue;
    }
    if (c.op == SCRIPT_WAIT || c.op == SCRIPT_WAIT_TICKS) {
      bool ticks = c.op == SCRIPT_WAIT_TICKS;
      if (!waiting) {
        waiting = true;
        wait_until = now_ms + c.value;
        wait_until_tick = now_ticks + c.value;
      }
      if (ticks ? now_ticks < wait_until_tick : static_cast<int32_t>(now_ms - wait_until) < 0) return true;
      waiting = false;
      next_command++;
      continue;
    }
    // Leaves before next_command moves on, so the same command is tried again at the next poll.
    if ((c.op == SCRIPT_PRESS || c.op == SCRIPT_RELEASE) && !change_may_go_out()) return true;
    next_command++;
    switch (c.op) {
      case SCRIPT_PRESS:
      case SCRIPT_RELEASE:
        push_buttons(c.value, c.op == SCRIPT_PRESS);
        events_out = true;
        break;
      case SCRIPT_SCREENSHOT: {
        const char* reason = "the picture could not be written";
        if (write_png_screenshot(command_path(c).c_str(), &reason) != 0) fail_command(c, "write the screenshot", reason);
        break;
      }
      case SCRIPT_SEND:
        errno = 0;
        // The previous send's result has to be read before a new transfer starts, or its failure
        // would go uncounted.
        check_sent();
        if (start_file_transfer(command_path(c).c_str()) != 0)
          fail_command(c, "send", transfer_refusal_reason());
        else
          sending = &c;
        break;
      case SCRIPT_SPEED:
        PaceSpeedPercent = static_cast<int>(c.value);
        break;
      case SCRIPT_QUIT:
        check_sent();
        // A transfer still running at the end counts as a failure and so makes the exit status 1.
        if (sending) {
          fail_command(*sending, "send", "the calculator had not taken it when the script ended");
          sending = nullptr;
        }
        std::fflush(stdout);
        if (failures) std::fprintf(stderr, "pocket92: %d script command%s failed\n", failures, failures == 1 ? "" : "s");
        shutdown_and_exit(failures ? 1 : 0);
      case SCRIPT_WAIT:
      case SCRIPT_WAIT_TICKS:
      case SCRIPT_TAP:
        break;
    }
  }
  return false;
}
