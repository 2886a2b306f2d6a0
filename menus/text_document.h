// The document behind the text editor: lines with soft breaks, the cursor,
// view and selection, the clipboard, the editing primitives and the rules
// for reading and writing the file. No screen or button code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int TEXT_MAX_LINES = 50000;
constexpr int TEXT_MAX_LINE_LENGTH = 2048;
constexpr int TEXT_MAX_COLUMN = TEXT_MAX_LINE_LENGTH - 1;
// Room for a data directory path of 127 characters and the file's name.
constexpr int TEXT_PATH_SIZE = 128 + 16;
constexpr int TEXT_VISIBLE_COLUMNS = 66;
constexpr int TEXT_VISIBLE_LINES = 24;
constexpr int TEXT_WRAP_WIDTH = 66;

// The line break after a line with this flag is soft: the next line belongs
// to the same paragraph.
constexpr uint8_t TL_CONTINUES = 0x01;
// With TL_CONTINUES: the break falls inside a word too long for a line, so
// no blank stands between this line and the next one.
constexpr uint8_t TL_WORD_BREAK = 0x02;
constexpr uint8_t TL_BREAK_FLAGS = TL_CONTINUES | TL_WORD_BREAK;

// The line end that closes a paragraph, as the file had it. A line made in
// the editor takes the file's own kind (the first one read, CR LF in a file
// that had none); a paragraph that was last in the file without one keeps
// none.
constexpr uint8_t LINE_END_DEFAULT = 0;
constexpr uint8_t LINE_END_NONE = 1;
constexpr uint8_t LINE_END_LF = 2;
constexpr uint8_t LINE_END_CRLF = 3;
constexpr uint8_t LINE_END_CR = 4;

struct TextLine {
  char* text;        // length bytes and a terminating zero
  uint16_t length;
  uint16_t capacity; // bytes of text the buffer holds, not counting the zero
  uint8_t flags;
  uint8_t ending;    // LINE_END_*, for a line that ends its paragraph
  // The blanks and tabs the wrap took off after the text: at a soft break
  // the bytes that stood there in the file, at a paragraph's end its
  // trailing ones past the wrap width. Written back as they were.
  std::string gap;
};

struct TextPosition {
  int line;
  int column;
};

struct TextDocument {
  TextLine* lines[TEXT_MAX_LINES];  // null: an empty line that has no text yet
  int line_count;
  std::string scratch;              // a paragraph joined for re-wrapping
  TextPosition cursor;              // the column may lie past the end of its line
  int desired_column;
  bool end_of_line;
  int top;
  int left;
  bool moved;
  bool blink;
  uint32_t blink_time;
  bool selection_active;
  TextPosition selection_start;     // both ends inclusive
  TextPosition selection_end;
  char path[TEXT_PATH_SIZE];
  bool modified;
  // The file is there but could not be read: the empty document shown in
  // its place must never replace it.
  bool file_unread;
  const char* unread_reason;  // why, with file_unread
  // Where the file's bytes past the line limit begin, -1 when it had none:
  // saving copies them from the file after the text, so that a document cut
  // short loses nothing, and none of them has to fit into memory.
  long long unread_from;
  // The kind of line end new lines get.
  uint8_t default_ending;
  // The bytes read into the document, so that a text of empty lines that
  // is still what was read is written back, not taken for an emptied one.
  uint64_t read_hash;
  long long read_size;
};

struct Clipboard {
  std::vector<std::string> entries;
};

// Both are made by the first use and kept for the whole run.
extern TextDocument* Document;
extern Clipboard* TextClipboard;
void create_text_tools();

// The line at index i, or null for a missing one or one past the end.
TextLine* document_line(int i);
int line_length(int i);

// All operations work on Document (creating it first when needed); each
// edit that changes the text sets the modified flag.
void reset_document(const char* path);
// 0 after reading the file; 1 when it cannot be opened, the document then
// being empty with that path (and, when the file is there all the same,
// refusing to be saved over it while it is).
int load_document(const char* path);
// 0 after writing (or, for an emptied text, deleting) the file; 1 when that
// failed, the old file then being untouched, the modified flag kept and
// *reason (when given) saying why. Every paragraph goes back as its bytes,
// soft breaks and line end stood in the file; an edit changes only the
// bytes it touched.
int save_document(const char* path, const char** reason = nullptr);

// Saves the document to its own file when it holds unsaved text: 0 when
// there was none or it was saved, else 1 with *reason.
int save_unsaved_document(const char** reason = nullptr);

void insert_char(int line, int column, int code);
void delete_char_before();
void delete_char_at();
// False when the document is full.
bool split_line(int line, int column);
void join_with_previous(int line);
void clear_line(int line);
void rewrap_paragraph(int line);
void copy_selection();
void cut_selection();
void paste_clipboard();
