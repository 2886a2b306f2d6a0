#include "menus/help_viewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "files/data_file.h"
#include "platform/screen.h"
#include "menus/menu_common.h"

HelpText help_text;

void read_help_text(const char* path) {
  if (!help_text.lines.empty()) return;
  // A FIFO or device in its place is no help file, and is never waited for.
  FILE* file = fopen_regular_file(path);
  if (!file) {
    help_text.lines.push_back("no help file found !");
    return;
  }
  help_text.top = 0;
  // A longer line arrives in pieces of 511 bytes, each shown as a line.
  char buffer[512];
  while (help_text.lines.size() < HELP_MAX_LINES && std::fgets(buffer, sizeof buffer, file)) {
    if (char* end = std::strchr(buffer, '\n')) *end = 0;
    if (char* end = std::strchr(buffer, '\r')) *end = 0;
    help_text.lines.push_back(buffer);
  }
  std::fclose(file);
}

bool help_action(ButtonMask mask) {
  int& top = help_text.top;
  int count = static_cast<int>(help_text.lines.size());
  if (mask & BUTTON_SELECT) return false;
  if (mask & BUTTON_UP) {
    if (top > 0) --top;
  } else if (mask & BUTTON_DOWN) {
    ++top;
  } else if (mask & BUTTON_LEFT) {
    top -= HELP_TEXT_ROWS;
  } else if (mask & BUTTON_RIGHT) {
    top += HELP_TEXT_ROWS;
  }
  // The last page is as far as it goes: the text never scrolls off.
  top = std::max(0, std::min(top, count - HELP_TEXT_ROWS));
  return true;
}

void draw_help() {
  show_help_background();
  Colour colour = map_rgb(0, 255, 255);
  int count = static_cast<int>(help_text.lines.size());
  for (int row = 0; row < HELP_TEXT_ROWS; ++row) {
    int i = help_text.top + row;
    std::string text = i < count ? help_text.lines[i].substr(0, HELP_COLUMNS) : std::string();
    text.resize(HELP_COLUMNS, ' ');
    draw_text(40, 10 * row, text.c_str(), colour);
  }
  draw_key_hints(40, 10 * HELP_TEXT_ROWS + 1,
                 {{BUTTON_UP | BUTTON_DOWN, "line"}, {BUTTON_LEFT | BUTTON_RIGHT, "page"}, {BUTTON_SELECT, "back"}});
}

void show_help() {
  wait_for_release();
  read_help_text("./help.txt");
  MenuPoll poll;
  // The repeat with nothing held, after nothing held, leaves the frame
  // (unless F10 changed the keys its hints name).
  bool changed = true;
  while (true) {
    if (changed) {
      draw_help();
      present_screen();
    }
    ButtonMask before = poll.previous_mask;
    ButtonMask mask = poll.next().mask;
    if (!help_action(mask)) break;
    changed = mask != 0 || before != 0 || poll.layout_switched;
  }
  wait_for_release();
}
