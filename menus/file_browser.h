// Walks the directory tree below the data directory and loads the chosen
// file.
#pragma once

#include "platform/buttons.h"

// file_class: 1 calculator files (sent over the link), 2 keyboard files
// (loaded into ButtonMap). 1 when a file was chosen and handled, 0 when the
// user cancelled, -1 when handling the chosen file failed.
int open_file_browser(int file_class);
// After -1: why, in a few words ("checksum wrong", "another file is being
// sent", "not a calculator file", "the file is gone", or the reason given).
const char* browser_failure_reason();

constexpr int FILE_CLASS_OTHER = 0;
constexpr int FILE_CLASS_CALCULATOR = 1;
constexpr int FILE_CLASS_KEYBOARD = 2;

// By the extension of a name or path: ".9..." calculator files, ".kbd" in
// any case keyboard files, everything else (no "." at all too) other.
int classify_file(const char* name);

// The chosen path and the remembered directories hold at most 255
// characters, the current directory 511. Longer paths are refused, never cut.
constexpr int BROWSER_PATH_LIMIT = 255;
constexpr int BROWSER_DIRECTORY_LIMIT = 511;

// The selection loop: 1 with the chosen file's path in chosen (a buffer of
// BROWSER_PATH_LIMIT + 1) and start_directory (the same size) replaced by
// the directory of the choice; 0 when cancelled.
int browse_files(char* chosen, char* start_directory);

// What the browser keeps for the whole run.
struct BrowserMemory {
  int wanted_class = FILE_CLASS_CALCULATOR;
  bool directories_built = false;
  char calculator_directory[BROWSER_PATH_LIMIT + 1] = "";
  char keyboard_directory[BROWSER_PATH_LIMIT + 1] = "";
  int cursor = 0;  // the highlight, shared by both kinds of browsing
  int last_jump_index = -1;
  int last_jump_letter = 0;
};
extern BrowserMemory browser_memory;

// One run of browse_files.
struct BrowserRun {
  char directory[BROWSER_DIRECTORY_LIMIT + 1] = "";
  char* start_directory = nullptr;  // updated on a choice or a deletion
  int top = 0;
  bool keyboard_shown = false;
  bool jumped = false;  // the last action was a letter jump
};

// name as a row of cells characters: as it is, padded with blanks, or, when
// longer, its start, "…" and its end with the extension (or a folder's "/")
// kept whole, so that two long names that differ near the end stay apart.
void shorten_name(const char* name, int cells, char* out, int size);

// The steps of a run, over the shared listing and browser_memory.cursor.
void browser_list(BrowserRun& run);
void browser_fix_window(BrowserRun& run);
void browser_go_to_parent(BrowserRun& run);
// 1 when a file was chosen (its path in chosen), else 0: a directory was
// opened, or the path was too long.
int browser_open_highlighted(BrowserRun& run, char* chosen);
void browser_letter_jump(BrowserRun& run, int letter);
// Deletes the highlighted file when confirmed is true; the entry leaves the
// list only if the file is gone. Directories are never deleted.
void browser_delete_highlighted(BrowserRun& run, bool confirmed);

// Decodes one sample as the loop does: 1 a file was chosen, 0 cancelled,
// -1 go on.
int browser_sample(BrowserRun& run, const ButtonSample& sample, char* chosen);
void draw_browser(const BrowserRun& run);
