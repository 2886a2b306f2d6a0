// The comment file and the editor's commands on any input: the first two
// bytes give the length of a file that is read, the rest is a run of button
// combinations and keyboard results. Nothing may overflow, the document
// must stay within its limits, a file read and saved (also after a blank
// typed and taken back) must come back byte for byte, and what is saved
// after edits must read back the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "menus/text_document.h"
#include "menus/text_editor.h"

namespace {

std::string read_file(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  int c;
  while ((c = std::getc(file)) != EOF) bytes.push_back(static_cast<char>(c));
  std::fclose(file);
  return bytes;
}

void check(bool condition) {
  if (!condition) __builtin_trap();
}

void check_document() {
  const TextDocument& d = *Document;
  check(d.line_count >= 1 && d.line_count <= TEXT_MAX_LINES);
  for (int i = 0; i < d.line_count; ++i) {
    const TextLine* line = d.lines[i];
    if (!line) continue;
    check(line->length <= line->capacity && line->capacity <= TEXT_MAX_LINE_LENGTH);
    check(line->text[line->length] == 0);
  }
  for (int i = d.line_count; i < d.line_count + 2 && i < TEXT_MAX_LINES; ++i) check(!d.lines[i]);
  check(d.cursor.line >= 0 && d.cursor.line < d.line_count);
  check(d.cursor.column >= 0 && d.cursor.column <= TEXT_MAX_COLUMN);
  check(d.top <= d.cursor.line && d.cursor.line < d.top + TEXT_VISIBLE_LINES);
  check(d.left <= d.cursor.column && d.cursor.column < d.left + TEXT_VISIBLE_COLUMNS);
}

struct Snapshot {
  std::vector<std::string> texts;
  std::vector<uint8_t> flags;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
  Snapshot s;
  for (int i = 0; i < Document->line_count; ++i) {
    const TextLine* line = document_line(i);
    s.texts.push_back(line ? std::string(line->text, line->length) : std::string());
    s.flags.push_back(line ? line->flags & TL_BREAK_FLAGS : 0);
  }
  return s;
}

// What a file reads as survives a save, and a second save writes the same.
void check_round_trip(const std::string& path) {
  Snapshot before = snapshot();
  Document->modified = true;
  check(save_document(path.c_str()) == 0);
  std::string saved = read_file(path);
  check(load_document(path.c_str()) == 0 || saved.empty());
  check(snapshot() == before);
  check(save_document(path.c_str()) == 0);
  check(read_file(path) == saved);
}

constexpr ButtonMask MASKS[] = {
    BUTTON_UP, BUTTON_DOWN, BUTTON_LEFT, BUTTON_RIGHT, BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_Y,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t file_size = std::min(size - 2, static_cast<size_t>(data[0] | data[1] << 8));
  const uint8_t* file_bytes = data + 2;
  const uint8_t* ops = file_bytes + file_size;
  size_t op_count = size - 2 - file_size;

  create_text_tools();
  TextClipboard->entries.clear();
  // In memory where the system offers it: every save syncs its file.
  std::string path = fuzz::write_file("comment.txt", file_bytes, file_size);
  check(load_document(path.c_str()) == 0);
  check_document();
  const std::string original(reinterpret_cast<const char*>(file_bytes), file_size);
  Document->modified = true;
  check(save_document(path.c_str()) == 0);
  check(read_file(path) == original || (original.empty() && access(path.c_str(), F_OK) != 0));
  if (!original.empty()) {
    check(load_document(path.c_str()) == 0);
    int line = (file_size * 7919) % Document->line_count;
    int column = std::min<int>(line_length(line), data[0] % 80);
    Document->cursor = {line, column};
    editor_keyboard_result(' ');
    editor_keyboard_result(182);  // BACKSPACE
    check(save_document(path.c_str()) == 0);
    check(read_file(path) == original);
  }
  check(load_document(path.c_str()) == 0 || original.empty());
  check_round_trip(path);

  // Each operation byte: the low three bits choose a pad or face button,
  // the next two add L or R, the top bits type a character on the keyboard.
  for (size_t k = 0; k < op_count; ++k) {
    uint8_t op = ops[k];
    if (op >= 0xE0) {
      static constexpr int KEYS[] = {'a', ' ', '\t', 164, 172, 179, 183, 'z'};
      editor_keyboard_result(KEYS[op & 7]);
    } else {
      ButtonMask mask = MASKS[op & 7];
      if (op & 0x08) mask |= BUTTON_LTRIGGER;
      if (op & 0x10) mask |= BUTTON_RTRIGGER;
      if ((op & 0x18) == 0x18 && (op & 0x20)) mask = BUTTON_RTRIGGER | BUTTON_SELECT;
      editor_buttons(mask);
    }
    check_document();
  }

  // An edited document is saved and read again: the text of the file it
  // makes survives further saves unchanged.
  Document->modified = true;
  check(save_document(path.c_str()) == 0);
  // An empty text was saved by removing the file.
  check(load_document(path.c_str()) == 0 || access(path.c_str(), F_OK) != 0);
  check_document();
  check_round_trip(path);
  return 0;
}
