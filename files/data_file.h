// Opening and replacing the files of the data directory. Users copy these
// files around and other programs write them: a FIFO or a device where a
// data file belongs must never block the program, and a file being replaced
// is either the old one or the complete new one, whenever the program dies.
#pragma once
#include <cstdio>
#include <string>

// Opens path read-only without waiting (a FIFO's open would wait for a
// writer) and refuses anything that is not a regular file. The descriptor,
// in blocking mode, or -1 with errno set (EISDIR or EINVAL for what is not a
// regular file) and *reason saying why, when reason is given.
int open_regular_file(const char* path, const char** reason = nullptr);
// The same as a stdio stream ("rb"), or null.
FILE* fopen_regular_file(const char* path, const char** reason = nullptr);
// Opens path for writing, created if missing, truncated once it is known to
// be a regular file; a FIFO or device there is refused, never waited for.
FILE* fopen_regular_for_writing(const char* path, const char** reason = nullptr);

// A replacement of a file: everything goes to a temporary file beside it,
// which takes the target's place only once it is complete and on the disk.
struct Replacement {
  int fd = -1;
  std::string temp;
  std::string target;
  const char* reason = nullptr;  // why begin_replacement refused, if it says
};
// Creates the temporary file; false (nothing created) if it cannot be. A
// link that leads nowhere is refused: replacing it by a file would cut the
// user's link.
bool begin_replacement(Replacement* r, const char* path);
// A stdio stream ("wb") on a copy of the temporary file's descriptor, so
// that closing it leaves the descriptor to finish_replacement; null (errno
// set) when none can be made.
FILE* replacement_stream(const Replacement* r);
// With ok, syncs and closes the temporary file and renames it over the
// target; otherwise, or if any step fails, removes it. True when replaced.
bool finish_replacement(Replacement* r, bool ok);
// Why the last replacement that failed did, for messages.
const char* save_failure_reason();
void set_save_failure_reason(const char* reason);
// Replaces path with content in one piece; 0 on success, 1 on failure.
int replace_file(const char* path, const std::string& content);

// A save killed half-way leaves its temporary file, "NAME.XXXXXX" beside
// NAME. Removes those in the data directory home and its save/, scr/ and
// kbd/ folders whose NAME is one of our own files there; nothing else is
// touched. The number removed.
int remove_stale_replacements(const char* home);

// True when the resolved (absolute, link-free) path lies inside directory.
bool lies_inside(const char* resolved, const char* directory);

// Testing: when set, called between the steps of every replacement, so a
// test can kill the process at each of them.
extern void (*ReplacementStepHook)();
void replacement_step();
