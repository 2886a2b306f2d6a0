#include "menus/text_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/data_file.h"
#include "platform/screen.h"

TextDocument* Document = nullptr;
Clipboard* TextClipboard = nullptr;

namespace {

bool is_break_space(uint8_t c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

bool reserve(TextLine* line, int n);

// Every line has a buffer, so its text is always a valid string.
TextLine* new_line() {
  TextLine* line = new TextLine{nullptr, 0, 0, 0};
  reserve(line, 0);
  return line;
}

void free_line(TextLine* line) {
  if (!line) return;
  std::free(line->text);
  delete line;
}

bool continues(int i) {
  const TextLine* line = document_line(i);
  return line && (line->flags & TL_CONTINUES);
}

bool is_empty(int i) { return line_length(i) == 0; }

// Room for n bytes of text and the terminator. False past the line limit,
// so that a full line refuses more text instead of overflowing.
bool reserve(TextLine* line, int n) {
  if (n > TEXT_MAX_LINE_LENGTH) return false;
  if (line->text && n <= line->capacity) return true;
  int capacity = std::min(TEXT_MAX_LINE_LENGTH, n * 3 / 2 + 1);
  char* text = static_cast<char*>(std::realloc(line->text, capacity + 1));
  if (!text) return false;
  if (!line->text) text[0] = 0;
  line->text = text;
  line->capacity = static_cast<uint16_t>(capacity);
  return true;
}

TextLine* line_from(const char* text, int n) {
  TextLine* line = new_line();
  reserve(line, n);
  std::memcpy(line->text, text, n);
  line->text[n] = 0;
  line->length = static_cast<uint16_t>(n);
  return line;
}

void remove_bytes(TextLine* line, int from, int to) {
  std::memmove(line->text + from, line->text + to, line->length - to + 1);
  line->length = static_cast<uint16_t>(line->length - (to - from));
}

// Fills a missing slot that an operation needs; a slot at or past the end
// extends the document to it.
TextLine* create_line(int i) {
  TextLine*& slot = Document->lines[i];
  if (!slot) slot = new_line();
  if (i >= Document->line_count) Document->line_count = i + 1;
  return slot;
}

// Slots past the line count are always null.
bool insert_line(int i, TextLine* line) {
  TextDocument& d = *Document;
  if (d.line_count >= TEXT_MAX_LINES || i >= TEXT_MAX_LINES) return false;
  if (i < d.line_count) {
    std::memmove(&d.lines[i + 1], &d.lines[i], (d.line_count - i) * sizeof d.lines[0]);
    d.lines[i] = line;
    ++d.line_count;
  } else {
    // The slot after it stays empty, so the document ends with an empty line.
    d.lines[i] = line;
    d.line_count = std::min(i + 2, TEXT_MAX_LINES);
  }
  return true;
}

void remove_lines(int i, int j) {
  TextDocument& d = *Document;
  for (int k = i; k <= j; ++k) free_line(d.lines[k]);
  int removed = j - i + 1;
  std::memmove(&d.lines[i], &d.lines[j + 1], (d.line_count - j - 1) * sizeof d.lines[0]);
  std::fill(&d.lines[d.line_count - removed], &d.lines[d.line_count], nullptr);
  d.line_count -= removed;
}

struct Piece {
  int start;
  int length;
  uint8_t flags;  // TL_CONTINUES, TL_WORD_BREAK
};

// The blank that a soft break stands for, when the paragraph is joined.
bool joins_with_blank(const TextLine* line) { return !(line->flags & TL_WORD_BREAK); }

// Breaks a text into lines of at most the wrap width, at the last blank that
// allows it, or inside a word that is longer than a line.
void wrap_text(const char* text, int n, std::vector<Piece>& pieces) {
  constexpr int w = TEXT_WRAP_WIDTH;
  pieces.clear();
  int pos = 0;
  while (n - pos > w) {
    const uint8_t* rest = reinterpret_cast<const uint8_t*>(text + pos);
    int brk = w;
    bool soft = is_break_space(rest[w]);
    for (int q = w - 1; !soft && q >= 1; --q) {
      if (is_break_space(rest[q])) {
        brk = q;
        soft = true;
      }
    }
    pieces.push_back({pos, brk, static_cast<uint8_t>(soft ? TL_CONTINUES : TL_BREAK_FLAGS)});
    int next = pos + brk;
    if (soft) {
      ++next;
      while (next < n && is_break_space(static_cast<uint8_t>(text[next]))) ++next;
    }
    if (next >= n) {
      pieces.back().flags = 0;
      return;
    }
    pos = next;
  }
  if (n > pos) pieces.push_back({pos, n - pos, 0});
}

// The cursor offset c of the joined text lands in the last piece that holds
// it, ends included; an offset inside dropped blanks leaves the cursor alone.
void place_cursor(const std::vector<Piece>& pieces, int first_line, int c) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (c >= p.start && c <= p.start + p.length)
      Document->cursor = {first_line + static_cast<int>(k), c - p.start};
  }
}

TextLine* piece_line(const char* text, const Piece& p) {
  TextLine* line = line_from(text + p.start, p.length);
  line->flags = p.flags;
  return line;
}

bool selection_has_text() {
  const TextDocument& d = *Document;
  return d.selection_active && (d.selection_start.line != d.selection_end.line ||
                                d.selection_start.column != d.selection_end.column);
}

// The bytes of a line from column `from` through column `to`, limited to
// what the line holds.
std::string line_bytes(int i, int from, int to) {
  const TextLine* line = document_line(i);
  if (!line || from >= line->length) return {};
  int end = std::min(to + 1, static_cast<int>(line->length));
  return std::string(line->text + from, end - from);
}

void free_all_lines() {
  TextDocument& d = *Document;
  for (int i = 0; i < d.line_count; ++i) {
    free_line(d.lines[i]);
    d.lines[i] = nullptr;
  }
  d.line_count = 0;
}

// One line of the file: at most 2047 bytes up to and including a line feed.
// A piece that fills the buffer right before its line end takes the line end
// with it, so that such a line does not read as one more empty line.
// Returns the length, or -1 at the end of the file.
int read_piece(FILE* file, char* buffer) {
  constexpr int limit = TEXT_MAX_LINE_LENGTH - 1;
  int n = 0;
  int c = EOF;
  while (n < limit && (c = std::getc(file)) != EOF) {
    buffer[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (n == 0) return -1;
  if (n == limit && buffer[n - 1] != '\n') {
    c = std::getc(file);
    if (c == '\r') c = std::getc(file);
    if (c != '\n' && c != EOF) std::ungetc(c, file);
  }
  return n;
}

bool write_all(FILE* file, const char* bytes, size_t n) { return std::fwrite(bytes, 1, n, file) == n; }

// The bytes of the document's file that were not read, from where reading
// stopped. The file is still the old one while its replacement is written.
// A file gone meanwhile leaves nothing to keep; one that cannot be read
// fails the save rather than lose them.
bool copy_unread_rest(FILE* out) {
  const TextDocument& d = *Document;
  if (d.unread_from < 0) return true;
  FILE* in = fopen_regular_file(d.path);
  if (!in) return errno == ENOENT;
  bool ok = fseeko(in, static_cast<off_t>(d.unread_from), SEEK_SET) == 0;
  char buffer[1 << 16];
  size_t n;
  while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0) ok = write_all(out, buffer, n);
  ok = ok && !std::ferror(in);
  std::fclose(in);
  return ok;
}

}  // namespace

void create_text_tools() {
  if (!Document) {
    Document = new TextDocument();
    Document->scratch.reserve(TEXT_MAX_LINE_LENGTH);
    reset_document("");
  }
  if (!TextClipboard) TextClipboard = new Clipboard();
}

TextLine* document_line(int i) {
  if (!Document || i < 0 || i >= Document->line_count) return nullptr;
  return Document->lines[i];
}

int line_length(int i) {
  const TextLine* line = document_line(i);
  return line ? line->length : 0;
}

void reset_document(const char* path) {
  create_text_tools();
  TextDocument& d = *Document;
  free_all_lines();
  d.lines[0] = new_line();
  d.line_count = 1;
  d.cursor = {0, 0};
  d.desired_column = 0;
  d.end_of_line = false;
  d.top = d.left = 0;
  d.moved = d.blink = false;
  d.blink_time = 0;
  d.selection_active = false;
  d.selection_start = d.selection_end = {0, 0};
  d.unread_from = -1;
  // A path that does not fit is not kept cut short: saving then fails
  // instead of writing some other file.
  if (std::strlen(path) < sizeof d.path)
    std::strcpy(d.path, path);
  else
    d.path[0] = 0;
  d.modified = false;
  d.file_unread = false;
}

int load_document(const char* path) {
  reset_document(path);
  TextDocument& d = *Document;
  if (!d.path[0]) return 1;
  // A FIFO or device under the comment file's name is refused, not waited for.
  FILE* file = fopen_regular_file(path);
  if (!file) {
    d.file_unread = errno != ENOENT;
    return 1;
  }
  char buffer[TEXT_MAX_LINE_LENGTH];
  std::vector<Piece> pieces;
  int i = 0;
  int n;
  off_t line_start = ftello(file);
  while (d.line_count < TEXT_MAX_LINES && (n = read_piece(file, buffer)) >= 0) {
    char* end = static_cast<char*>(std::memchr(buffer, '\n', n));
    if (end) n = static_cast<int>(end - buffer);
    end = static_cast<char*>(std::memchr(buffer, '\r', n));
    if (end) n = static_cast<int>(end - buffer);
    for (int k = 0; k < n; ++k)
      if (static_cast<uint8_t>(buffer[k]) < 32 && buffer[k] != '\t') buffer[k] = ' ';
    if (n == 0) {
      create_line(i);
      ++i;
    } else {
      wrap_text(buffer, n, pieces);
      int k = static_cast<int>(pieces.size());
      if ((i < d.line_count ? d.line_count + k : i + k + 1) > TEXT_MAX_LINES) {
        fseeko(file, line_start, SEEK_SET);
        break;
      }
      for (const Piece& p : pieces) insert_line(i++, piece_line(buffer, p));
    }
    line_start = ftello(file);
  }
  // What does not fit stays in the file, to be written back after the text.
  if (std::getc(file) != EOF) d.unread_from = line_start;
  std::fclose(file);
  d.modified = false;
  return 0;
}

int save_document(const char* path) {
  TextDocument& d = *Document;
  if (!path[0]) return 1;
  if (d.file_unread && std::strcmp(path, d.path) == 0) {
    struct stat status;
    if (lstat(path, &status) == 0 || errno != ENOENT) return 1;
    d.file_unread = false;
  }
  int count = d.line_count;
  if (d.unread_from < 0 && (count == 0 || (count == 1 && is_empty(0)))) {
    if (std::remove(path) != 0 && errno != ENOENT) return 1;
    d.modified = false;
    return 0;
  }
  // Reading a file ends the document with an empty line after the last text
  // line; that one is not written, so a saved document reads back the same.
  if (count >= 2 && is_empty(count - 1) && !is_empty(count - 2)) --count;

  // The old file, or the one a link names, is replaced only by a complete
  // new one, written under a fresh name beside it.
  Replacement replacement;
  if (!begin_replacement(&replacement, path)) return 1;
  int own = dup(replacement.fd);
  FILE* file = own < 0 ? nullptr : fdopen(own, "wb");
  if (!file) {
    if (own >= 0) close(own);
    finish_replacement(&replacement, false);
    return 1;
  }
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    const TextLine* line = d.lines[i];
    if (line) ok = write_all(file, line->text, line->length);
    if (continues(i) && i + 1 < count) {
      if (joins_with_blank(line)) ok = ok && write_all(file, " ", 1);
    } else {
      ok = ok && write_all(file, "\r\n", 2);
    }
  }
  long long text_bytes = ok ? ftello(file) : -1;
  ok = ok && copy_unread_rest(file);
  ok = std::fclose(file) == 0 && ok;
  if (!finish_replacement(&replacement, ok)) return 1;
  // The rest now follows the text just written.
  if (d.unread_from >= 0 && std::strcmp(path, d.path) == 0) d.unread_from = text_bytes;
  d.modified = false;
  return 0;
}

void insert_char(int line, int column, int code) {
  TextDocument& d = *Document;
  uint8_t byte = static_cast<uint8_t>(code);
  if (code >= 0xC200 && code <= 0xC3FF) {
    uint8_t latin1 = latin1_from_utf8_pair(static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code));
    if (latin1) byte = latin1;
  }
  d.selection_active = false;
  if (line < 0 || line >= TEXT_MAX_LINES || column < 0) return;
  TextLine* l = create_line(line);
  int length = l->length;
  if (column < length) {
    if (!reserve(l, length + 1)) return;
    std::memmove(l->text + column + 1, l->text + column, length - column + 1);
    l->text[column] = static_cast<char>(byte);
    l->length = static_cast<uint16_t>(length + 1);
  } else {
    if (!reserve(l, column + 1)) return;
    std::memset(l->text + length, ' ', column - length);
    l->text[column] = static_cast<char>(byte);
    l->text[column + 1] = 0;
    l->length = static_cast<uint16_t>(column + 1);
  }
  d.modified = true;
}

namespace {

// Deleting with an active selection cuts it; an empty one is switched off.
// True when there was one.
bool delete_selection() {
  if (!Document->selection_active) return false;
  if (selection_has_text())
    cut_selection();
  else
    Document->selection_active = false;
  return true;
}

}  // namespace

void delete_char_before() {
  TextDocument& d = *Document;
  if (!delete_selection()) {
    if (d.cursor.column > 0) {
      TextLine* line = document_line(d.cursor.line);
      if (line && d.cursor.column <= line->length) {
        remove_bytes(line, d.cursor.column - 1, d.cursor.column);
        d.modified = true;
      }
      --d.cursor.column;
    } else if (d.cursor.line > 0) {
      join_with_previous(d.cursor.line);
    }
  }
  rewrap_paragraph(d.cursor.line);
}

void delete_char_at() {
  TextDocument& d = *Document;
  if (!delete_selection()) {
    TextLine* line = document_line(d.cursor.line);
    if (line && d.cursor.column < line->length) {
      remove_bytes(line, d.cursor.column, d.cursor.column + 1);
      d.modified = true;
    } else if (d.cursor.line + 1 < d.line_count) {
      join_with_previous(d.cursor.line + 1);
    }
  }
  rewrap_paragraph(d.cursor.line);
}

void join_with_previous(int i) {
  TextDocument& d = *Document;
  if (i < 1 || i >= TEXT_MAX_LINES) return;
  TextLine* first = create_line(i - 1);
  TextLine* second = create_line(i);
  int old_length = first->length;
  int moved = std::min(static_cast<int>(second->length), TEXT_MAX_LINE_LENGTH - old_length);
  reserve(first, old_length + moved);
  std::memcpy(first->text + old_length, second->text, moved);
  first->length = static_cast<uint16_t>(old_length + moved);
  first->text[first->length] = 0;
  if (moved == second->length) {
    // The joined line ends where the second one ended, so it takes over
    // whether its paragraph went on.
    first->flags = static_cast<uint8_t>((first->flags & ~TL_BREAK_FLAGS) | (second->flags & TL_BREAK_FLAGS));
    remove_lines(i, i);
  } else {
    // What does not fit stays on its own line rather than being lost.
    remove_bytes(second, 0, moved);
  }
  d.cursor = {i - 1, old_length};
  d.selection_active = false;
  d.modified = true;
}

bool split_line(int line, int column) {
  TextDocument& d = *Document;
  d.selection_active = false;
  if (d.line_count >= TEXT_MAX_LINES || line < 0 || line >= TEXT_MAX_LINES - 1) return false;
  TextLine* first = create_line(line);
  TextLine* second = new_line();
  if (column >= 0 && column < first->length) {
    reserve(second, first->length - column);
    std::memcpy(second->text, first->text + column, first->length - column + 1);
    second->length = static_cast<uint16_t>(first->length - column);
    first->length = static_cast<uint16_t>(column);
    first->text[column] = 0;
  }
  // The break is now a hard one; the rest of the paragraph goes on from the
  // new line.
  second->flags = first->flags & TL_BREAK_FLAGS;
  first->flags &= static_cast<uint8_t>(~TL_BREAK_FLAGS);
  insert_line(line + 1, second);
  d.modified = true;
  return true;
}

void clear_line(int line) {
  if (line < 0 || line >= TEXT_MAX_LINES) return;
  TextLine* l = create_line(line);
  if (l->length) Document->modified = true;
  l->length = 0;
  l->text[0] = 0;
}

void rewrap_paragraph(int k) {
  TextDocument& d = *Document;
  if (!document_line(k)) return;
  int b = k;
  int e = k;
  if (continues(k) || (k > 0 && continues(k - 1))) {
    while (b > 0 && continues(b - 1)) --b;
  }
  if (continues(k)) {
    for (int j = k + 1; j < d.line_count && d.lines[j]; ++j) {
      e = j;
      if (!continues(j)) break;
    }
  }

  std::string& text = d.scratch;
  text.clear();
  int offset = -1;
  for (int j = b; j <= e; ++j) {
    const TextLine* line = d.lines[j];
    if (j == d.cursor.line) offset = static_cast<int>(text.size()) + std::min(d.cursor.column, line_length(j));
    if (!line || !line->length) continue;
    text.append(line->text, line->length);
    if (j != e && joins_with_blank(line)) text.push_back(' ');
  }
  // An empty paragraph stays as it is: a line break typed at the end of a
  // line must leave its empty line in place.
  if (text.empty()) return;

  std::vector<Piece> pieces;
  wrap_text(text.data(), static_cast<int>(text.size()), pieces);
  int old_lines = e - b + 1;
  int new_lines = static_cast<int>(pieces.size());
  bool at_end = e == d.line_count - 1;
  // A paragraph that would push the document past its line limit is left
  // unwrapped rather than cut.
  if (d.line_count - old_lines + new_lines + (at_end ? 1 : 0) > TEXT_MAX_LINES) return;

  bool changed = old_lines != new_lines;
  for (int j = 0; j < new_lines && !changed; ++j) {
    const TextLine* line = d.lines[b + j];
    const Piece& p = pieces[j];
    changed = !line || line->length != p.length || std::memcmp(line->text, text.data() + p.start, p.length) != 0 ||
              p.flags != (line->flags & TL_BREAK_FLAGS);
  }

  for (int j = b; j <= e; ++j) free_line(d.lines[j]);
  int tail = d.line_count - e - 1;
  std::memmove(&d.lines[b + new_lines], &d.lines[e + 1], tail * sizeof d.lines[0]);
  for (int j = 0; j < new_lines; ++j) d.lines[b + j] = piece_line(text.data(), pieces[j]);
  int count = b + new_lines + tail;
  if (at_end) {
    // As when inserting past the end: the document goes on ending with an
    // empty line (a real one when the whole document was the paragraph).
    d.lines[count] = b == 0 ? new_line() : nullptr;
    ++count;
  }
  for (int j = count; j < d.line_count; ++j) d.lines[j] = nullptr;
  d.line_count = count;

  if (offset >= 0) place_cursor(pieces, b, offset);
  d.selection_active = false;
  if (changed) d.modified = true;
}

void copy_selection() {
  TextDocument& d = *Document;
  if (!selection_has_text()) return;
  TextPosition s = d.selection_start;
  TextPosition e = d.selection_end;
  std::vector<std::string>& entries = TextClipboard->entries;
  entries.clear();
  if (s.line == e.line) {
    entries.push_back(line_bytes(s.line, s.column, e.column));
  } else {
    entries.push_back(line_bytes(s.line, s.column, TEXT_MAX_COLUMN));
    for (int i = s.line + 1; i < e.line; ++i) entries.push_back(line_bytes(i, 0, TEXT_MAX_COLUMN));
    entries.push_back(line_bytes(e.line, 0, e.column));
  }
  d.selection_active = false;
}

void cut_selection() {
  TextDocument& d = *Document;
  if (!selection_has_text()) return;
  TextPosition s = d.selection_start;
  TextPosition e = d.selection_end;
  copy_selection();
  d.cursor = s;
  if (s.line == e.line) {
    TextLine* line = document_line(s.line);
    if (line && s.column < line->length) remove_bytes(line, s.column, std::min(e.column + 1, int{line->length}));
  } else {
    TextLine* first = document_line(s.line);
    if (first && s.column < first->length) {
      first->length = static_cast<uint16_t>(s.column);
      first->text[s.column] = 0;
    }
    TextLine* last = document_line(e.line);
    if (last) remove_bytes(last, 0, std::min(e.column + 1, int{last->length}));
    if (e.line - 1 >= s.line + 1) remove_lines(s.line + 1, e.line - 1);
    join_with_previous(s.line + 1);
  }
  d.modified = true;
  rewrap_paragraph(d.cursor.line);
}

void paste_clipboard() {
  TextDocument& d = *Document;
  const std::vector<std::string>& entries = TextClipboard->entries;
  if (entries.empty() || d.selection_active) return;
  // A paste that does not fit is refused whole rather than cut. Splitting
  // the last line also adds the closing empty line after it.
  int extra_lines = static_cast<int>(entries.size()) - 1;
  int length = line_length(d.cursor.line);
  int first_width = std::max(length, d.cursor.column) + static_cast<int>(entries.front().size());
  int last_width = static_cast<int>(entries.back().size()) + std::max(0, length - d.cursor.column);
  int closing_line = extra_lines > 0 && d.cursor.line >= d.line_count - 1 ? 1 : 0;
  if (d.line_count + extra_lines + closing_line > TEXT_MAX_LINES || first_width > TEXT_MAX_LINE_LENGTH ||
      (extra_lines > 0 && last_width > TEXT_MAX_LINE_LENGTH))
    return;

  for (char c : entries.front()) insert_char(d.cursor.line, d.cursor.column++, static_cast<uint8_t>(c));
  if (extra_lines > 0) {
    // The rest of the split line is re-wrapped once, with the last entry,
    // below: re-wrapping it here could take lines the entries need.
    split_line(d.cursor.line, d.cursor.column);
    d.cursor = {d.cursor.line + 1, 0};
    for (size_t k = 1; k + 1 < entries.size(); ++k) {
      insert_line(d.cursor.line, line_from(entries[k].data(), static_cast<int>(entries[k].size())));
      ++d.cursor.line;
    }
    for (char c : entries.back()) insert_char(d.cursor.line, d.cursor.column++, static_cast<uint8_t>(c));
  }
  d.modified = true;
  rewrap_paragraph(d.cursor.line);
}
