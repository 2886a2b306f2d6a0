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
  TextLine* line = new TextLine{nullptr, 0, 0, 0, LINE_END_DEFAULT, {}};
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
  long long start;
  int length;
  long long gap;  // blanks after it that the wrap takes off
  uint8_t flags;  // TL_CONTINUES, TL_WORD_BREAK
};

// Breaks a text into lines of at most the wrap width, at the last blank that
// allows it, or inside a word that is longer than a line. The blanks at a
// break go into the gap of the line before it, so no byte is lost.
void wrap_text(const char* text, long long n, std::vector<Piece>& pieces) {
  constexpr int w = TEXT_WRAP_WIDTH;
  pieces.clear();
  long long pos = 0;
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
    long long next = pos + brk;
    while (soft && next < n && is_break_space(static_cast<uint8_t>(text[next]))) ++next;
    pieces.push_back({pos, brk, next - (pos + brk), static_cast<uint8_t>(soft ? TL_CONTINUES : TL_BREAK_FLAGS)});
    if (next >= n) {
      pieces.back().flags = 0;
      return;
    }
    pos = next;
  }
  if (n > pos) pieces.push_back({pos, static_cast<int>(n - pos), 0, 0});
}

// The cursor offset c of the joined text lands in the last piece that holds
// it, ends included; one among the blanks after a piece stays there, past
// the end of its text, where an edit finds them again.
void place_cursor(const std::vector<Piece>& pieces, int first_line, long long c) {
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Piece& p = pieces[k];
    if (c >= p.start && c <= p.start + p.length + std::min<long long>(p.gap, TEXT_MAX_COLUMN - p.length))
      Document->cursor = {first_line + static_cast<int>(k), static_cast<int>(c - p.start)};
  }
}

TextLine* piece_line(const char* text, const Piece& p) {
  TextLine* line = line_from(text + p.start, p.length);
  line->flags = p.flags;
  line->gap.assign(text + p.start + p.length, static_cast<size_t>(p.gap));
  return line;
}

// Moves up to `want` bytes of the line's gap into its text, so that an edit
// past the text's end meets the blanks that stand there in the file. The
// paragraph's bytes stay the same; the re-wrap after the edit puts the
// blanks back where they belong.
void fold_gap(TextLine* line, int want) {
  int n = static_cast<int>(std::min<size_t>(std::max(want, 0), line->gap.size()));
  n = std::min(n, TEXT_MAX_LINE_LENGTH - line->length);
  if (n <= 0 || !reserve(line, line->length + n)) return;
  std::memcpy(line->text + line->length, line->gap.data(), n);
  line->length = static_cast<uint16_t>(line->length + n);
  line->text[line->length] = 0;
  line->gap.erase(0, n);
}

bool holds_nothing(const TextLine* line) { return !line || (line->length == 0 && line->gap.empty()); }

// The empty line the document ends with, to type on: not in the file.
bool is_closing_line(int i) {
  const TextLine* line = document_line(i);
  return i == Document->line_count - 1 && holds_nothing(line) && (!line || line->ending == LINE_END_DEFAULT);
}

// FNV-1a, enough to tell whether a text of empty lines is the one read.
constexpr uint64_t HASH_START = 14695981039346656037ull;
uint64_t hash_bytes(uint64_t hash, const char* bytes, size_t n) {
  for (size_t k = 0; k < n; ++k) hash = (hash ^ static_cast<uint8_t>(bytes[k])) * 1099511628211ull;
  return hash;
}

const char* line_end_bytes(uint8_t ending) {
  switch (ending) {
    case LINE_END_LF: return "\n";
    case LINE_END_CR: return "\r";
    case LINE_END_NONE: return "";
    default: return "\r\n";
  }
}

// What follows line i of a document of `count` lines in the file: nothing
// inside a paragraph (its gap was the break), else the paragraph's line
// end. The closing empty line writes nothing, nor does a paragraph that had
// no line end in the file while it stays last; a line end made by the user
// never vanishes.
const char* line_end_after(int i, int count) {
  const TextDocument& d = *Document;
  const TextLine* line = d.lines[i];
  if (i + 1 < count && line && (line->flags & TL_CONTINUES)) return "";
  uint8_t ending = line ? line->ending : LINE_END_DEFAULT;
  if (i + 1 == count && (ending == LINE_END_NONE || is_closing_line(i))) return "";
  if (i + 2 == count && ending == LINE_END_NONE && is_closing_line(i + 1)) return "";
  if (ending == LINE_END_DEFAULT || ending == LINE_END_NONE) ending = d.default_ending;
  return line_end_bytes(ending);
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

// A paragraph longer than this (more than the document could show) is cut
// there on the screen, its bytes staying as they are.
constexpr long long PARAGRAPH_READ_LIMIT = static_cast<long long>(TEXT_MAX_LINES) * TEXT_WRAP_WIDTH;

// One line of the file into text, without its line end: a line feed, a
// carriage return and line feed, or a carriage return alone. LINE_END_NONE
// at the end of the file or at the read limit; -1 when nothing is left.
int read_file_line(FILE* file, std::string& text, int* end_bytes) {
  text.clear();
  *end_bytes = 0;
  int c;
  while (static_cast<long long>(text.size()) < PARAGRAPH_READ_LIMIT && (c = std::getc(file)) != EOF) {
    if (c == '\n') {
      *end_bytes = 1;
      return LINE_END_LF;
    }
    if (c == '\r') {
      int next = std::getc(file);
      if (next == '\n') {
        *end_bytes = 2;
        return LINE_END_CRLF;
      }
      if (next != EOF) std::ungetc(next, file);
      *end_bytes = 1;
      return LINE_END_CR;
    }
    text.push_back(static_cast<char>(c));
  }
  return text.empty() ? -1 : LINE_END_NONE;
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
  d.default_ending = LINE_END_CRLF;
  d.read_hash = HASH_START;
  d.read_size = -1;
  // A path that does not fit is not kept cut short: saving then fails
  // instead of writing some other file.
  if (std::strlen(path) < sizeof d.path)
    std::strcpy(d.path, path);
  else
    d.path[0] = 0;
  d.modified = false;
  d.file_unread = false;
  d.unread_reason = nullptr;
}

int load_document(const char* path) {
  reset_document(path);
  TextDocument& d = *Document;
  if (!d.path[0]) return 1;
  // A FIFO or device under the comment file's name is refused, not waited for.
  const char* reason = nullptr;
  FILE* file = fopen_regular_file(path, &reason);
  if (!file) {
    d.file_unread = errno != ENOENT;
    d.unread_reason = reason ? reason : std::strerror(errno);
    return 1;
  }
  free_all_lines();
  uint8_t first_ending = LINE_END_DEFAULT;
  uint64_t hash = HASH_START;
  long long offset = 0;  // where the next file line begins
  std::string text;
  std::vector<Piece> pieces;
  int i = 0;
  int end_bytes;
  int ending;
  while ((ending = read_file_line(file, text, &end_bytes)) >= 0) {
    const long long n = static_cast<long long>(text.size());
    wrap_text(text.data(), n, pieces);
    long long used = n + end_bytes;
    if (static_cast<int>(std::max<size_t>(pieces.size(), 1)) > TEXT_MAX_LINES - i) {
      // What does not fit stays in the file, to be written back after the
      // text: whole paragraphs, or of one longer than the document the rest.
      if (i > 0) {
        d.unread_from = offset;
        break;
      }
      pieces.resize(TEXT_MAX_LINES);
      pieces.back().flags = 0;
      used = pieces.back().start + pieces.back().length + pieces.back().gap;
      ending = LINE_END_NONE;
      d.unread_from = used;
    }
    if (pieces.empty()) d.lines[i++] = new_line();
    for (const Piece& p : pieces) d.lines[i++] = piece_line(text.data(), p);
    d.lines[i - 1]->ending = static_cast<uint8_t>(ending);
    hash = hash_bytes(hash, text.data(), static_cast<size_t>(std::min(n, used)));
    if (used > n) hash = hash_bytes(hash, line_end_bytes(static_cast<uint8_t>(ending)), end_bytes);
    offset += used;
    if (ending != LINE_END_NONE && first_ending == LINE_END_DEFAULT) first_ending = static_cast<uint8_t>(ending);
    if (d.unread_from >= 0) break;
    if (i == TEXT_MAX_LINES) {
      int c = std::getc(file);
      if (c != EOF) d.unread_from = offset;
      break;
    }
  }
  std::fclose(file);
  // The document ends with an empty line to type on, written back only
  // once it gets text.
  if (i < TEXT_MAX_LINES) d.lines[i++] = new_line();
  d.line_count = i;
  if (first_ending != LINE_END_DEFAULT) d.default_ending = first_ending;
  d.read_hash = hash;
  d.read_size = offset;
  d.modified = false;
  return 0;
}

int save_document(const char* path, const char** reason) {
  TextDocument& d = *Document;
  const char* ignored;
  if (!reason) reason = &ignored;
  *reason = nullptr;
  if (!path[0]) {
    *reason = "the path is too long";
    return 1;
  }
  if (d.file_unread && std::strcmp(path, d.path) == 0) {
    struct stat status;
    if (lstat(path, &status) == 0 || errno != ENOENT) {
      *reason = "it could not be read, so it is not written over";
      return 1;
    }
    d.file_unread = false;
  }
  const int count = d.line_count;
  bool empty_text = d.unread_from < 0;
  for (int i = 0; i < count && empty_text; ++i) empty_text = holds_nothing(d.lines[i]);
  if (empty_text) {
    // An emptied text removes the file; one of empty lines that is still
    // what was read is written back as it was.
    std::string ends;
    for (int i = 0; i < count; ++i) ends += line_end_after(i, count);
    if (static_cast<long long>(ends.size()) != d.read_size ||
        hash_bytes(HASH_START, ends.data(), ends.size()) != d.read_hash || ends.empty()) {
      if (std::remove(path) != 0 && errno != ENOENT) {
        *reason = std::strerror(errno);
        return 1;
      }
      d.read_hash = HASH_START;
      d.read_size = -1;
      d.modified = false;
      return 0;
    }
  }

  // Notes the user made read-only are not written over by a rename.
  struct stat status;
  if (stat(path, &status) == 0 && S_ISREG(status.st_mode) && (!(status.st_mode & S_IWUSR) || access(path, W_OK) != 0)) {
    *reason = "the file is read-only";
    return 1;
  }
  // The old file, or the one a link names, is replaced only by a complete
  // new one, written under a fresh name beside it.
  Replacement replacement;
  if (!begin_replacement(&replacement, path)) {
    *reason = replacement.reason ? replacement.reason : std::strerror(errno);
    return 1;
  }
  FILE* file = replacement_stream(&replacement);
  if (!file) {
    *reason = std::strerror(errno);
    finish_replacement(&replacement, false);
    return 1;
  }
  bool ok = true;
  uint64_t hash = HASH_START;
  for (int i = 0; i < count && ok; ++i) {
    const TextLine* line = d.lines[i];
    if (line) {
      ok = write_all(file, line->text, line->length) && write_all(file, line->gap.data(), line->gap.size());
      hash = hash_bytes(hash_bytes(hash, line->text, line->length), line->gap.data(), line->gap.size());
    }
    const char* end = line_end_after(i, count);
    ok = ok && write_all(file, end, std::strlen(end));
    hash = hash_bytes(hash, end, std::strlen(end));
  }
  long long text_bytes = ok ? ftello(file) : -1;
  ok = ok && copy_unread_rest(file);
  if (!ok && !*reason) *reason = std::strerror(errno);
  ok = std::fclose(file) == 0 && ok;
  if (!ok && !*reason) *reason = std::strerror(errno);
  if (!finish_replacement(&replacement, ok)) {
    if (!*reason) *reason = std::strerror(errno);
    return 1;
  }
  // The rest now follows the text just written.
  if (std::strcmp(path, d.path) == 0) {
    if (d.unread_from >= 0) d.unread_from = text_bytes;
    d.read_hash = hash;
    d.read_size = text_bytes;
  }
  d.modified = false;
  return 0;
}

int save_unsaved_document(const char** reason) {
  if (!Document || !Document->modified) return 0;
  return save_document(Document->path, reason);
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
  if (column > l->length) fold_gap(l, column - l->length);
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
      if (line && d.cursor.column > line->length) fold_gap(line, d.cursor.column - line->length);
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
    if (line && d.cursor.column >= line->length) fold_gap(line, d.cursor.column - line->length + 1);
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
  // The closing line has no line end before it to delete: the cursor just
  // goes to the end of the text.
  if (is_closing_line(i) && document_line(i - 1)) {
    d.cursor = {i - 1, line_length(i - 1)};
    d.selection_active = false;
    return;
  }
  TextLine* first = create_line(i - 1);
  TextLine* second = create_line(i);
  int old_length = first->length;
  // The blanks after the first line's text stay; of a soft break's blanks
  // the last one is the break that goes.
  std::string kept = first->gap;
  if ((first->flags & TL_CONTINUES) && !kept.empty()) kept.pop_back();
  int total = old_length + static_cast<int>(kept.size()) + second->length;
  d.selection_active = false;
  // A join that does not fit into a line is refused, so nothing is lost.
  if (total > TEXT_MAX_LINE_LENGTH || !reserve(first, total)) {
    d.cursor = {i - 1, old_length};
    return;
  }
  std::memcpy(first->text + old_length, kept.data(), kept.size());
  std::memcpy(first->text + old_length + kept.size(), second->text, second->length);
  first->length = static_cast<uint16_t>(total);
  first->text[total] = 0;
  // The joined line ends where the second one ended, so it takes over
  // whether its paragraph went on, and how.
  first->flags = static_cast<uint8_t>((first->flags & ~TL_BREAK_FLAGS) | (second->flags & TL_BREAK_FLAGS));
  first->gap = std::move(second->gap);
  first->ending = second->ending;
  remove_lines(i, i);
  d.cursor = {i - 1, old_length + static_cast<int>(kept.size())};
  d.modified = true;
}

bool split_line(int line, int column) {
  TextDocument& d = *Document;
  d.selection_active = false;
  if (d.line_count >= TEXT_MAX_LINES || line < 0 || line >= TEXT_MAX_LINES - 1) return false;
  TextLine* first = create_line(line);
  TextLine* second = new_line();
  if (column > first->length) fold_gap(first, column - first->length);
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
  // The blanks and the line end after the text go with the rest; the new
  // break is of the file's kind.
  second->gap = std::move(first->gap);
  first->gap.clear();
  second->ending = first->ending;
  first->ending = LINE_END_DEFAULT;
  insert_line(line + 1, second);
  d.modified = true;
  return true;
}

void clear_line(int line) {
  if (line < 0 || line >= TEXT_MAX_LINES) return;
  TextLine* l = create_line(line);
  if (l->length || !l->gap.empty()) Document->modified = true;
  l->length = 0;
  l->text[0] = 0;
  l->gap.clear();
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

  // The paragraph's bytes as they stand in the file.
  std::string& text = d.scratch;
  text.clear();
  long long offset = -1;
  for (int j = b; j <= e; ++j) {
    const TextLine* line = d.lines[j];
    if (!line) continue;
    if (j == d.cursor.line)
      offset = static_cast<long long>(text.size()) +
               std::min<long long>(d.cursor.column, line->length + static_cast<long long>(line->gap.size()));
    text.append(line->text, line->length);
    text.append(line->gap);
  }
  const uint8_t ending = d.lines[e] ? d.lines[e]->ending : LINE_END_DEFAULT;
  // An empty paragraph stays as it is: a line break typed at the end of a
  // line must leave its empty line in place. A line typed on at the end and
  // emptied again is the closing line once more, in place of the one that
  // followed it.
  if (text.empty()) {
    if (k == d.line_count - 2 && is_closing_line(k + 1) && holds_nothing(d.lines[k]) &&
        (!d.lines[k] || d.lines[k]->ending == LINE_END_DEFAULT)) {
      free_line(d.lines[k + 1]);
      d.lines[k + 1] = nullptr;
      --d.line_count;
      if (d.cursor.line > k) d.cursor = {k, 0};
    }
    return;
  }

  std::vector<Piece> pieces;
  wrap_text(text.data(), static_cast<long long>(text.size()), pieces);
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
              p.flags != (line->flags & TL_BREAK_FLAGS) || line->gap.size() != static_cast<size_t>(p.gap);
  }

  for (int j = b; j <= e; ++j) free_line(d.lines[j]);
  int tail = d.line_count - e - 1;
  std::memmove(&d.lines[b + new_lines], &d.lines[e + 1], tail * sizeof d.lines[0]);
  for (int j = 0; j < new_lines; ++j) d.lines[b + j] = piece_line(text.data(), pieces[j]);
  d.lines[b + new_lines - 1]->ending = ending;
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
    if (first && s.column > first->length) fold_gap(first, s.column - first->length);
    if (first && s.column < first->length) {
      first->length = static_cast<uint16_t>(s.column);
      first->text[s.column] = 0;
    }
    // The blanks after the start line's text lie inside the selection.
    if (first) first->gap.clear();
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
