#include "menus/text_editor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "input/desktop_keys.h"
#include "input/onscreen_keyboard.h"
#include "menus/menu_common.h"
#include "menus/text_document.h"

namespace {

// A held combination repeats every 150 ms, as in the menus (MENU_REPEAT_US);
// once more than 300 ms pass between two samples with the same buttons,
// every 10 ms.
constexpr uint32_t EDITOR_SLOW_SAMPLE_US = 300001;
constexpr uint32_t EDITOR_FAST_REPEAT_US = 10001;
constexpr uint32_t BLINK_US = 500000;
constexpr int TAB_GLYPH = 1;

TextPosition& cursor() { return Document->cursor; }

// The cursor fix-ups the commands apply after moving or editing.
void column_fix() {
  TextDocument& d = *Document;
  int& column = d.cursor.column;
  column = std::min(column, TEXT_MAX_COLUMN);
  if (column - d.left >= TEXT_VISIBLE_COLUMNS) d.left = column - (TEXT_VISIBLE_COLUMNS - 1);
  if (column < 0) column = 0;
  // The view jumps so that the cursor is 22 columns from the left edge.
  if (column < d.left) d.left = std::max(0, column - 22);
}

void desired_column_update() {
  TextDocument& d = *Document;
  int length = line_length(d.cursor.line);
  if (!document_line(d.cursor.line) || length == 0) return;
  if (length != d.cursor.column) {
    d.end_of_line = false;
    d.desired_column = d.cursor.column;
  } else if (!d.end_of_line) {
    d.desired_column = length;
  }
}

void line_fix() {
  TextDocument& d = *Document;
  int& line = d.cursor.line;
  line = std::min(line, d.line_count - 1);
  if (line - d.top >= TEXT_VISIBLE_LINES) d.top = line - (TEXT_VISIBLE_LINES - 1);
  if (line < 0) line = 0;
  if (line < d.top) d.top = line;
}

// Moving away from the selection grows it; moving back towards its other end
// by whole lines shrinks it a line at a time.
void extend_selection() {
  TextDocument& d = *Document;
  if (!d.selection_active) return;
  TextPosition& start = d.selection_start;
  TextPosition& end = d.selection_end;
  const TextPosition at = d.cursor;
  if (at.line < start.line) {
    start = at;
  } else if (at.line > end.line) {
    end = at;
  } else {
    if (at.line == start.line && at.column < start.column) start.column = at.column;
    if (at.line == end.line && at.column > end.column) end.column = at.column;
    if (end.line == at.line + 1 && start.line < at.line)
      end = at;
    else if (end.line != at.line + 1 && at.line == start.line + 1 && at.line < end.line)
      start = at;
  }
}

void clear_end_of_line_unless_at_end() {
  TextDocument& d = *Document;
  int length = line_length(d.cursor.line);
  if (length != 0 && length != d.cursor.column) d.end_of_line = false;
}

// The column a vertical move lands on in a line of this length.
int vertical_column(int length, bool upwards) {
  const TextDocument& d = *Document;
  int desired = d.desired_column;
  int column = d.cursor.column;
  bool desired_fits = desired != 0 && desired < length;
  if (d.end_of_line) return desired_fits ? desired : length;
  if (length >= column) {
    if (upwards) return length >= desired ? desired : column;
    return std::min(length, desired);
  }
  return desired_fits ? desired : length;
}

void vertical_move(int step) {
  TextDocument& d = *Document;
  d.moved = true;
  int target = d.cursor.line + step;
  if (target >= 0 && target < d.line_count) {
    d.cursor.column = document_line(target) ? vertical_column(line_length(target), step < 0) : 0;
    d.cursor.line = target;
  }
  column_fix();
  clear_end_of_line_unless_at_end();
  line_fix();
  extend_selection();
}

void character_right() {
  TextDocument& d = *Document;
  d.moved = true;
  bool has_next = d.cursor.line + 1 < d.line_count;
  if (document_line(d.cursor.line)) {
    if (d.cursor.column == line_length(d.cursor.line) && has_next)
      cursor() = {d.cursor.line + 1, 0};
    else
      ++d.cursor.column;
  } else if (has_next) {
    cursor() = {d.cursor.line + 1, 0};
  }
  line_fix();
  column_fix();
  extend_selection();
  desired_column_update();
}

void character_left() {
  TextDocument& d = *Document;
  d.moved = true;
  if (document_line(d.cursor.line)) {
    if (d.cursor.column == 0 && d.cursor.line > 0)
      cursor() = {d.cursor.line - 1, line_length(d.cursor.line - 1)};
    else
      --d.cursor.column;
  } else {
    d.cursor.column = 0;
  }
  line_fix();
  // Fixed before the selection takes it, so no end lies left of column 0.
  column_fix();
  extend_selection();
  desired_column_update();
}

// The column of the next word's start, or the line's end when no blank
// follows.
int next_word_column(const TextLine* line, int column) {
  int length = line->length;
  int p = column;
  while (p < length && line->text[p] != ' ') ++p;
  if (p == length) return length;
  while (p < length && line->text[p] == ' ') ++p;
  return p;
}

int previous_word_column(const TextLine* line, int column) {
  int p = std::min(column, static_cast<int>(line->length));
  while (p > 0 && line->text[p - 1] == ' ') --p;
  while (p > 0 && line->text[p - 1] != ' ') --p;
  if (p == 0 && line->length > 0 && line->text[0] == ' ') p = 1;
  return p;
}

void word_move(int (*target)(const TextLine* line, int column)) {
  TextDocument& d = *Document;
  d.moved = true;
  const TextLine* line = document_line(d.cursor.line);
  d.cursor.column = line ? target(line, d.cursor.column) : 0;
  column_fix();
  desired_column_update();
  extend_selection();
}

void page(int step) {
  Document->moved = true;
  Document->cursor.line += step * TEXT_VISIBLE_LINES;
  line_fix();
  extend_selection();
}

void line_end() {
  TextDocument& d = *Document;
  d.moved = true;
  d.cursor.column = line_length(d.cursor.line);
  d.desired_column = TEXT_MAX_COLUMN;
  d.end_of_line = true;
  column_fix();
  desired_column_update();
  extend_selection();
}

void line_start() {
  Document->moved = true;
  Document->cursor.column = 0;
  column_fix();
  desired_column_update();
}

void document_edge(bool at_end) {
  TextDocument& d = *Document;
  d.moved = true;
  // The line fix brings a line past the end to the last one.
  cursor() = {at_end ? d.line_count : 0, 0};
  column_fix();
  if (line_length(d.cursor.line) != 0) d.end_of_line = false;
  line_fix();
  extend_selection();
}

void after_edit() {
  column_fix();
  line_fix();
  desired_column_update();
}

void type_character(int code) {
  TextDocument& d = *Document;
  insert_char(d.cursor.line, d.cursor.column, code);
  ++d.cursor.column;
  rewrap_paragraph(d.cursor.line);
  column_fix();
  line_fix();
  column_fix();
  desired_column_update();
  d.selection_active = false;
}

void new_line() {
  TextDocument& d = *Document;
  split_line(d.cursor.line, d.cursor.column);
  cursor() = {d.cursor.line + 1, 0};
  rewrap_paragraph(d.cursor.line);
  column_fix();
  line_fix();
  d.selection_active = false;
}

void toggle_selection() {
  TextDocument& d = *Document;
  d.selection_active = !d.selection_active;
  if (d.selection_active) d.selection_start = d.selection_end = d.cursor;
}

void with_fixes(void (*command)()) {
  command();
  after_edit();
}

EditorRequest r_buttons(ButtonMask mask) {
  if (mask & BUTTON_UP) {
    page(-1);
  } else if (mask & BUTTON_DOWN) {
    page(1);
  } else if (mask & BUTTON_RIGHT) {
    word_move(next_word_column);
  } else if (mask & BUTTON_LEFT) {
    word_move(previous_word_column);
  } else if (mask & BUTTON_SELECT) {
    toggle_selection();
    return EDITOR_WAIT_FOR_RELEASE;
  } else if (mask & BUTTON_X) {
    with_fixes(copy_selection);
  } else if (mask & BUTTON_B) {
    with_fixes(cut_selection);
  } else if (mask & BUTTON_A) {
    with_fixes(paste_clipboard);
  } else if (mask & BUTTON_Y) {
    rewrap_paragraph(Document->cursor.line);
    column_fix();
    line_fix();
  }
  return EDITOR_STAY;
}

void l_buttons(ButtonMask mask) {
  if (mask & BUTTON_UP)
    document_edge(false);
  else if (mask & BUTTON_DOWN)
    document_edge(true);
  else if (mask & BUTTON_RIGHT)
    line_end();
  else if (mask & BUTTON_LEFT)
    line_start();
  else if (mask & BUTTON_X)
    document_edge(false);
  else if (mask & BUTTON_B)
    document_edge(true);
  else if (mask & BUTTON_A)
    line_end();
  else if (mask & BUTTON_Y)
    line_start();
}

// The editor's state for one call.
struct EditorRun {
  bool keyboard_shown = false;
  ButtonMask previous_mask = 0;
  uint32_t last_action_time = 0;
  bool fast_repeat = false;
};

// A new combination acts at once; a held one repeats at 150 ms, or at 10 ms
// once the samples come slowly, until the buttons change.
ButtonSample next_action(EditorRun& run) {
  ButtonSample s;
  if (run.previous_mask == 0) {
    s = wait_for_next_action(0, run.last_action_time, MENU_REPEAT_US);
    run.fast_repeat = false;
  } else if (!run.fast_repeat) {
    s = wait_for_next_action(run.previous_mask, run.last_action_time, MENU_REPEAT_US);
    if (s.mask == run.previous_mask && s.time - run.last_action_time >= EDITOR_SLOW_SAMPLE_US) run.fast_repeat = true;
  } else {
    s = wait_for_next_action(run.previous_mask, run.last_action_time, EDITOR_FAST_REPEAT_US);
    if (s.mask != run.previous_mask) run.fast_repeat = false;
  }
  run.previous_mask = s.mask;
  return s;
}

bool is_selected(int line, int column) {
  const TextDocument& d = *Document;
  if (!d.selection_active) return false;
  const TextPosition& s = d.selection_start;
  const TextPosition& e = d.selection_end;
  if (s.line == e.line)
    return line == s.line && s.column != e.column && column >= s.column && column <= e.column;
  return (line == s.line && column >= s.column) || (line == e.line && column <= e.column) ||
         (line > s.line && line < e.line);
}

void draw_text_area() {
  const TextDocument& d = *Document;
  show_help_background();
  Colour cyan = map_rgb(0, 255, 255);
  Colour black = map_rgb(0, 0, 0);
  for (int row = 0; row < TEXT_VISIBLE_LINES && d.top + row < d.line_count; ++row) {
    int i = d.top + row;
    const TextLine* line = document_line(i);
    if (!line) continue;
    for (int k = 0; k < TEXT_VISIBLE_COLUMNS && d.left + k < line->length; ++k) {
      int column = d.left + k;
      uint8_t byte = static_cast<uint8_t>(line->text[column]);
      int glyph = byte == '\t' ? TAB_GLYPH : byte < 32 ? ' ' : byte;
      int x = 2 + 6 * k;
      int y = 10 * row;
      // A selected character shows the picture through its glyph.
      if (is_selected(i, column))
        draw_glyph(x, y, cyan, black, glyph, 0, 1);
      else
        draw_glyph(x, y, cyan, black, glyph, 1, 0);
    }
  }
}

void draw_editor(const EditorRun& run) {
  TextDocument& d = *Document;
  draw_text_area();
  // The clock of the button samples; the loop samples at least every 150 ms.
  uint32_t now = run.last_action_time;
  if (now - d.blink_time > BLINK_US) {
    d.blink = !d.blink;
    d.blink_time = now;
  }
  if ((d.blink || d.moved) && d.cursor.column >= d.left && d.cursor.line >= d.top)
    fill_rect(2 + 6 * (d.cursor.column - d.left), 10 * (d.cursor.line - d.top), 0, 10, map_rgb(0, 255, 255), 0);
  // The keys, on the last row while the text leaves it free.
  if (d.line_count - d.top < TEXT_VISIBLE_LINES) {
    const int y = 10 * (TEXT_VISIBLE_LINES - 1);
    if (key_layout == KeyLayout::PcKeyboard)
      draw_text(2, y, "Shift+arrows: select  Ctrl+C/X/V: copy/cut/paste  Esc: save", menu_hint_colour());
    else
      draw_text(2, y, "START: keyboard  R+X/B/A: copy/cut/paste  SELECT: save", menu_hint_colour());
  }
  if (run.keyboard_shown) {
    set_keyboard_offset(-20, -20);
    draw_keyboard(true);
  }
}

// Leaving writes the text back if it changed. A failed write keeps the
// user in the editor with the text unsaved, so that leaving again retries;
// B alone leaves anyway (a card that can never be written must not trap the
// user), and the unsaved text stays in the document for the next opening.
bool leave_editor() {
  // The prompt's answer is a button, on the PC keyboard too.
  set_menu_typing(MenuTyping::None);
  const char* reason = nullptr;
  if (Document->modified && save_document(Document->path, &reason) != 0) {
    std::fprintf(stderr, "pocket92: cannot save %s: %s\n", Document->path, reason ? reason : "it could not be written");
    show_menu_message(draw_text_area, 149, 115, "Can't save file !", menu_failure_colour());
    char prompt[48];
    std::snprintf(prompt, sizeof prompt, "press %s to leave unsaved", button_key_name(BUTTON_B));
    if (ask_menu_prompt(draw_text_area, 149, 115, prompt) == BUTTON_B) return true;
    set_menu_typing(MenuTyping::Text);
    return false;
  }
  wait_for_release();
  return true;
}

// Shift with a move selects from where the selection began to the cursor,
// the character under the cursor left out, as on a PC; a move without Shift
// drops the selection.
TextPosition selection_anchor;

bool before(const TextPosition& a, const TextPosition& b) {
  return a.line < b.line || (a.line == b.line && a.column < b.column);
}

void select_to_cursor() {
  TextDocument& d = *Document;
  TextPosition from = before(d.cursor, selection_anchor) ? d.cursor : selection_anchor;
  TextPosition to = before(d.cursor, selection_anchor) ? selection_anchor : d.cursor;
  d.selection_active = before(from, to);
  if (!d.selection_active) return;
  if (to.column > 0)
    --to.column;
  else
    to = {to.line - 1, line_length(to.line - 1)};
  d.selection_start = from;
  d.selection_end = to;
}

void shift_move(bool shift, void (*move)()) {
  TextDocument& d = *Document;
  if (shift && !d.selection_active) selection_anchor = d.cursor;
  if (!shift) d.selection_active = false;
  // The move's own selection rule is not the PC's: the selection is set
  // from the anchor afterwards.
  d.selection_active = false;
  move();
  if (shift) select_to_cursor();
}

void move_up() { vertical_move(-1); }
void move_down() { vertical_move(1); }
void page_up() { page(-1); }
void page_down() { page(1); }
void word_right() { word_move(next_word_column); }
void word_left() { word_move(previous_word_column); }
void document_start() { document_edge(false); }
void document_end() { document_edge(true); }

}  // namespace

int save_unsaved_text_on_exit() {
  const char* reason = nullptr;
  if (save_unsaved_document(&reason) == 0) return 0;
  std::fprintf(stderr, "pocket92: cannot save the comments to %s: %s\n", Document->path,
               reason ? reason : "it could not be written");
  return 1;
}

void editor_text_key(const TextKey& key) {
  TextDocument& d = *Document;
  switch (key.kind) {
    case TEXT_CHARACTER:
      if (key.ctrl) {
        if (key.character == 'c') with_fixes(copy_selection);
        if (key.character == 'x') with_fixes(cut_selection);
        if (key.character == 'v') with_fixes(paste_clipboard);
        if (key.character == 'a') {
          selection_anchor = {0, 0};
          document_edge(true);
          line_end();
          d.selection_active = false;
          select_to_cursor();
        }
        return;
      }
      type_character(key.character);
      return;
    case TEXT_RETURN: new_line(); return;
    // With a selection, both take it away, as the buttons do.
    case TEXT_BACKSPACE: with_fixes(delete_char_before); return;
    case TEXT_DELETE: with_fixes(delete_char_at); return;
    case TEXT_LEFT: shift_move(key.shift, key.ctrl ? word_left : character_left); return;
    case TEXT_RIGHT: shift_move(key.shift, key.ctrl ? word_right : character_right); return;
    case TEXT_UP: shift_move(key.shift, move_up); return;
    case TEXT_DOWN: shift_move(key.shift, move_down); return;
    case TEXT_HOME: shift_move(key.shift, key.ctrl ? document_start : line_start); return;
    case TEXT_END: shift_move(key.shift, key.ctrl ? document_end : line_end); return;
    case TEXT_PAGE_UP: shift_move(key.shift, page_up); return;
    case TEXT_PAGE_DOWN: shift_move(key.shift, page_down); return;
  }
}

EditorRequest editor_buttons(ButtonMask mask) {
  if (mask & BUTTON_START) return EDITOR_SHOW_KEYBOARD;
  if (mask & BUTTON_RTRIGGER) return r_buttons(mask);
  if (mask & BUTTON_LTRIGGER) {
    l_buttons(mask);
    return EDITOR_STAY;
  }
  if (mask & BUTTON_UP)
    vertical_move(-1);
  else if (mask & BUTTON_DOWN)
    vertical_move(1);
  else if (mask & BUTTON_RIGHT)
    character_right();
  else if (mask & BUTTON_LEFT)
    character_left();
  else if (mask & BUTTON_X)
    with_fixes(delete_char_before);
  else if (mask & BUTTON_Y)
    with_fixes(delete_char_at);
  else if (mask & BUTTON_A)
    type_character(' ');
  else if (mask & BUTTON_B)
    new_line();
  else if (mask & BUTTON_SELECT)
    return EDITOR_LEAVE;
  return EDITOR_STAY;
}

EditorRequest editor_keyboard_result(int result) {
  TextDocument& d = *Document;
  if (result == 1 || result == 2) return EDITOR_HIDE_KEYBOARD;
  if (result >= 32 && result <= 127) {
    type_character(result);
  } else if (result == 164) {  // HOME
    document_edge(false);
  } else if (result == 172 || result == 182) {  // DEL, BACKSPACE
    with_fixes(delete_char_before);
  } else if (result == 179) {  // CLEAR
    clear_line(d.cursor.line);
    d.cursor.column = 0;
    d.selection_active = false;
    column_fix();
  } else if (result == 183) {  // ENTER
    new_line();
  }
  return EDITOR_STAY;
}

void edit_text_file(const char* path) {
  wait_for_release();
  create_text_tools();
  // The same file keeps its text, cursor, view and selection as left. A file
  // that cannot be read leaves the document empty with its path.
  if (std::strcmp(path, Document->path) != 0 && load_document(path) != 0 && Document->file_unread) {
    // Said before the empty text is shown, so that nobody takes it for lost
    // notes; the file is never written over while it cannot be read.
    std::fprintf(stderr, "pocket92: cannot read %s: %s; it is shown empty and kept as it is\n", path,
                 Document->unread_reason ? Document->unread_reason : "it cannot be read");
    show_menu_message(draw_text_area, 113, 115, "Can't read file ! (read-only)", menu_failure_colour());
  }
  // On the PC keyboard the keys type; Escape leaves as SELECT does.
  set_menu_typing(MenuTyping::Text);
  EditorRun run;
  while (true) {
    draw_editor(run);
    present_screen();
    ButtonSample s = next_action(run);
    bool typed = false;
    for (TextKey key; take_text_key(&key);) {
      editor_text_key(key);
      typed = true;
    }
    EditorRequest request = run.keyboard_shown ? editor_keyboard_result(navigate_keyboard(s)) : editor_buttons(s.mask);
    switch (request) {
      case EDITOR_LEAVE:
        if (leave_editor()) return;
        run.previous_mask = 0;
        break;
      case EDITOR_SHOW_KEYBOARD:
        run.keyboard_shown = true;
        break;
      case EDITOR_HIDE_KEYBOARD:
        run.keyboard_shown = false;
        wait_for_release();
        run.previous_mask = 0;
        break;
      case EDITOR_WAIT_FOR_RELEASE:
        wait_for_release();
        break;
      case EDITOR_STAY:
        break;
    }
    // The cursor stays lit while it moves or types, and blinks at rest.
    if (typed)
      Document->moved = true;
    else if (s.mask == 0)
      Document->moved = false;
    run.last_action_time = s.time;
  }
}
