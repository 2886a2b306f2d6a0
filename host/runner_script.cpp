// Button scripts: parsed at start, then run from the button poll while the
// emulation goes on. Button events enter SDL's queue as the console's key
// events, so they take the same path as real presses.
#include <SDL.h>

#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/runner.h"
#include "host/screen.h"
#include "host/screenshot.h"
#include "machine/link_port.h"

namespace {

constexpr uint32_t TAP_MS = 100;
// 24 hours is 86400000 ms, well below 2^31, which the signed time comparison in script_step relies
// on.
constexpr uint32_t LONGEST_WAIT_MS = 24u * 3600u * 1000u;

std::vector<ScriptCommand> script;
size_t next_command = 0;
// While set, wait_until holds the deadline of the SCRIPT_WAIT at next_command; otherwise
// wait_until is stale.
bool waiting = false;
uint32_t wait_until = 0;

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) b++;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) e--;
  return s.substr(b, e - b);
}

// Cuts the names at each '+' and ORs their bits together, ignoring case. "LTRIGGER+UP" gives the
// name before index 8, then continues from 9; "A+" fails because the last name is empty.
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
      *message = name.empty() ? "a button name is missing" : "unknown button '" + name + "'";
      return false;
    }
    *mask |= found->bit;
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

bool parse_number(const std::string& text, uint32_t* ms) {
  // strtoul would accept a sign or leading blanks and turn "-1" into a huge value, so the first
  // character must be a digit.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long v = std::strtoul(text.c_str(), &end, 10);
  // *end refuses trailing text such as "100ms", and errno catches numbers too large for strtoul.
  if (errno || *end || v > LONGEST_WAIT_MS) return false;
  *ms = static_cast<uint32_t>(v);
  return true;
}

void push_key(const ButtonKey& key, bool down) {
  SDL_Event event;
  std::memset(&event, 0, sizeof event);
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.type = event.type;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = static_cast<Uint8>(key.linux_code);
  event.key.keysym.sym = static_cast<SDLKey>(key.sdl_symbol);
  event.key.keysym.mod = KMOD_NONE;
  SDL_PushEvent(&event);
}

// Queues one event per button, in the order of ButtonKeys rather than the order written in the
// script.
void push_buttons(uint32_t mask, bool down) {
  for (const ButtonKey& key : ButtonKeys)
    if (mask & key.bit) push_key(key, down);
}

// SDL's queue holds 127 events and drops the rest, and each button poll
// takes one: a burst of commands waits for room instead of losing a release.
constexpr int QUEUE_ROOM = 64;

// Peeking leaves the events queued and counts at most 64 of them. With 62 queued a two-button
// press still fits (64 <= 64); with 63 it waits.
bool queue_has_room(uint32_t mask) {
  static SDL_Event peeked[QUEUE_ROOM];
  int queued = SDL_PeepEvents(peeked, QUEUE_ROOM, SDL_PEEKEVENT, SDL_ALLEVENTS);
  // If the queue cannot be read, the command goes ahead, so the script does not stall here.
  if (queued < 0) return true;
  return queued + std::popcount(mask) <= QUEUE_ROOM;
}

}  // namespace

bool parse_script(const std::string& text, std::vector<ScriptCommand>* commands, int* bad_line,
                  std::string* message) {
  commands->clear();
  int number = 0;
  size_t pos = 0;
  // The last line needs no newline: for "quit", end becomes 4 and pos 5, past the size, which ends
  // the loop. Blank lines still count in the line numbers.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    number++;
    // A '#' starts a comment anywhere in the line, so a file name cannot contain one.
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    line = trim(line);
    if (line.empty()) continue;

    size_t space = line.find_first_of(" \t");
    std::string word = line.substr(0, space);
    // Everything after the word is one argument, so file names may have spaces inside.
    std::string arg = space == std::string::npos ? "" : trim(line.substr(space));
    // The op starts as SCRIPT_QUIT, so the "quit" branch can add the command unchanged.
    ScriptCommand c{SCRIPT_QUIT, 0, "", number};
    auto fail = [&](const std::string& why) {
      *bad_line = number;
      *message = why;
      return false;
    };

    if (word == "wait") {
      if (!parse_number(arg, &c.value))
        return fail("'wait' wants a number of milliseconds, not '" + arg + "'");
      c.op = SCRIPT_WAIT;
      commands->push_back(c);
    } else if (word == "press" || word == "release" || word == "tap") {
      std::string why;
      if (arg.empty()) return fail("'" + word + "' wants button names, such as A or LTRIGGER+UP");
      if (!parse_buttons(arg, &c.value, &why)) return fail(why);
      if (word == "release") {
        c.op = SCRIPT_RELEASE;
        commands->push_back(c);
      } else {
        c.op = SCRIPT_PRESS;
        commands->push_back(c);
        if (word == "tap") {
          commands->push_back({SCRIPT_WAIT, TAP_MS, "", number});
          commands->push_back({SCRIPT_RELEASE, c.value, "", number});
        }
      }
    } else if (word == "screenshot" || word == "send") {
      if (arg.empty()) return fail("'" + word + "' wants a file name");
      c.op = word == "send" ? SCRIPT_SEND : SCRIPT_SCREENSHOT;
      c.path = arg;
      commands->push_back(c);
    } else if (word == "speed") {
      if (!parse_number(arg, &c.value) || c.value > 100000)
        return fail("'speed' wants a percentage from 0 to 100000, not '" + arg + "'");
      c.op = SCRIPT_SPEED;
      commands->push_back(c);
    } else if (word == "quit") {
      if (!arg.empty()) return fail("'quit' takes nothing after it");
      commands->push_back(c);
    } else {
      return fail("unknown command '" + word + "'");
    }
  }
  return true;
}

void set_script(std::vector<ScriptCommand> commands) {
  script = std::move(commands);
  next_command = 0;
  waiting = false;
}

// Runs commands in order within one call until a wait is still pending or the event queue is too
// full; the next call resumes at the same command.
bool script_step(uint32_t now_ms) {
  while (next_command < script.size()) {
    const ScriptCommand& c = script[next_command];
    if (c.op == SCRIPT_WAIT) {
      if (!waiting) {
        waiting = true;
        // The deadline counts from the call that reaches the wait, not from the start of the
        // script, so late polls push back everything after it.
        wait_until = now_ms + c.value;
      }
      // The signed difference survives the clock's wrap: a wait of 100 begun at 4294967290 ends at
      // 94, and at 4294967295 the difference is -95, so it is still waiting.
      if (static_cast<int32_t>(now_ms - wait_until) < 0) return true;
      waiting = false;
      next_command++;
      continue;
    }
    // Checked before next_command moves on, so a press or release without room is tried again at
    // the next poll instead of being skipped.
    if ((c.op == SCRIPT_PRESS || c.op == SCRIPT_RELEASE) && !queue_has_room(c.value)) return true;
    next_command++;
    switch (c.op) {
      case SCRIPT_PRESS:
        push_buttons(c.value, true);
        break;
      case SCRIPT_RELEASE:
        push_buttons(c.value, false);
        break;
      case SCRIPT_SCREENSHOT:
        // A failed screenshot or transfer is only reported; the script carries on with the next
        // command.
        if (write_png_screenshot(c.path.c_str()) != 0)
          std::fprintf(stderr, "pocket92: script line %d: cannot write the screenshot '%s'\n", c.line,
                       c.path.c_str());
        break;
      case SCRIPT_SEND:
        if (start_file_transfer(c.path.c_str()) != 0)
          std::fprintf(stderr, "pocket92: script line %d: cannot send '%s'\n", c.line, c.path.c_str());
        break;
      case SCRIPT_SPEED:
        PaceSpeedPercent = static_cast<int>(c.value);
        break;
      case SCRIPT_QUIT:
        std::fflush(stdout);
        // This does not return, so control cannot run on into the case below.
        shutdown_and_exit(0);
      case SCRIPT_WAIT:
        break;
    }
  }
  return false;
}
