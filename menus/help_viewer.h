// The scrolling viewer of help.txt.
#pragma once
#include <string>
#include <vector>

#include "platform/buttons.h"

constexpr int HELP_MAX_LINES = 4096;
constexpr int HELP_ROWS = 24;
// The last row names the keys.
constexpr int HELP_TEXT_ROWS = HELP_ROWS - 1;
constexpr int HELP_COLUMNS = 53;

// Read at the first opening and kept for the whole run, like the first
// visible line, so that the viewer reopens where it was left.
struct HelpText {
  std::vector<std::string> lines;
  int top = 0;
};
extern HelpText help_text;

// Shows the help text until the user leaves.
void show_help();

// Reads the text from path unless it has been read; a file that cannot be
// opened gives one line saying so.
void read_help_text(const char* path);
// Acts on one sample's buttons; false when the user leaves.
bool help_action(ButtonMask mask);
void draw_help();
