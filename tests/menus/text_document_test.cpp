// The text document as a library: reading and writing the file, the
// paragraph re-wrap, the editing primitives, the clipboard and the limits.
#include "menus/text_document.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "tests/support/file_text.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using Lines = std::vector<std::string>;

Lines document_texts() {
  Lines texts;
  for (int i = 0; i < Document->line_count; ++i) {
    const TextLine* line = document_line(i);
    texts.push_back(line ? std::string(line->text, line->length) : std::string());
  }
  return texts;
}

// One digit per line: 1 where the paragraph goes on to the next line, 3
// where it goes on inside a word.
std::string continue_flags() {
  std::string flags;
  for (int i = 0; i < Document->line_count; ++i) {
    const TextLine* line = document_line(i);
    flags += static_cast<char>('0' + (line ? line->flags & TL_BREAK_FLAGS : 0));
  }
  return flags;
}

// Fifteen nine-letter words, the last with a tenth letter: 150 characters.
std::string words_150() {
  std::string text;
  for (int w = 0; w < 15; ++w) {
    if (w) text += ' ';
    text += std::string(9, static_cast<char>('a' + w));
  }
  return text + 'o';
}

class TextDocumentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_text_tools();
    TextClipboard->entries.clear();
  }

  void load(const std::string& bytes) {
    write_text(path, bytes);
    ASSERT_EQ(load_document(path.c_str()), 0);
  }

  // What the editor does on typing: the character, one column on, re-wrap.
  void type(char c) {
    insert_char(Document->cursor.line, Document->cursor.column, static_cast<uint8_t>(c));
    ++Document->cursor.column;
    rewrap_paragraph(Document->cursor.line);
  }

  // What the editor does on a new line.
  void new_line() {
    split_line(Document->cursor.line, Document->cursor.column);
    Document->cursor = {Document->cursor.line + 1, 0};
    rewrap_paragraph(Document->cursor.line);
  }

  void select(TextPosition start, TextPosition end) {
    Document->selection_active = true;
    Document->selection_start = start;
    Document->selection_end = end;
  }

  int save() { return save_document(path.c_str()); }

  TempDir dir;
  std::string path = dir.file("comment.txt");
};

TEST_F(TextDocumentTest, ReadsFileLinesIntoWrappedLines) {
  const std::string x80(80, 'x');
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
    std::string flags;
  } cases[] = {
      {"two lines end with an empty one", "one\r\ntwo\r\n", {"one", "two", ""}, "000"},
      {"an empty line is kept", "a\r\n\r\nb\r\n", {"a", "", "b", ""}, "0000"},
      {"a last line without its line end", "a\nb", {"a", "b", ""}, "000"},
      {"an empty file", "", {""}, "0"},
      {"a carriage return alone is a line end", "ab\rcd\r\n", {"ab", "cd", ""}, "000"},
      {"control characters and tabs stay", std::string("a\x07z\tc\0d\r\n", 9), {std::string("a\x07z\tc\0d", 7), ""}, "00"},
      {"a word longer than a line is broken after 66 letters", x80 + "\n", {x80.substr(0, 66), x80.substr(66), ""}, "300"},
      {"a line of exactly 66 characters stays whole", std::string(66, 'q') + "\n", {std::string(66, 'q'), ""}, "00"},
      {"blanks after a break are dropped", std::string(66, 'a') + "   bbb\n", {std::string(66, 'a'), "bbb", ""}, "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.bytes);
    EXPECT_EQ(document_texts(), c.lines);
    EXPECT_EQ(continue_flags(), c.flags);
    EXPECT_FALSE(Document->modified);
  }
}

TEST_F(TextDocumentTest, LongLineWrapsIntoAParagraphAndIsWrittenBackAsOneLine) {
  const std::string text = words_150();
  load(text + "\r\n");
  EXPECT_EQ(document_texts(), (Lines{text.substr(0, 59), text.substr(60, 59), text.substr(120), ""}));
  EXPECT_EQ(continue_flags(), "1100");
  Document->modified = true;
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(read_text(path), text + "\r\n");
}

TEST_F(TextDocumentTest, SavedFilesReadBackUnchanged) {
  const std::string paragraph = words_150();
  // Files in the form the editor writes come back byte for byte; the last
  // two would grow by one empty line at every save under the old rule.
  const char* cases[] = {
      "one\r\ntwo\r\n",
      "a\r\n\r\nb\r\n",
      "x\tyz \r\n",
      "a\r\n\r\n\r\n",
      "\r\n\r\n",
  };
  std::vector<std::string> files(std::begin(cases), std::end(cases));
  files.push_back("first\r\n" + paragraph + "\r\n\r\n" + paragraph + "\r\nlast\r\n");
  // A word longer than a line is broken on the screen only.
  files.push_back("see " + std::string(150, 'u') + " there\r\n");
  for (const std::string& bytes : files) {
    SCOPED_TRACE(bytes);
    load(bytes);
    Lines before = document_texts();
    std::string flags = continue_flags();
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(save(), 0);
      EXPECT_EQ(read_text(path), bytes);
      ASSERT_EQ(load_document(path.c_str()), 0);
      EXPECT_EQ(document_texts(), before);
      EXPECT_EQ(continue_flags(), flags);
    }
  }
}

// A blank typed and taken back at a place of the document: an edit that
// leaves the text as it was.
void type_and_take_back(TextPosition at) {
  Document->cursor = at;
  insert_char(at.line, at.column, ' ');
  ++Document->cursor.column;
  rewrap_paragraph(Document->cursor.line);
  delete_char_before();
}

// Saving writes back every byte that was read, whatever the file holds,
// also after edits that change nothing: at the start, at the end of each
// line and among the blanks the wrap took off after it.
void expect_round_trip_identical(const std::string& path, const std::string& bytes) {
  write_text(path, bytes);
  ASSERT_EQ(load_document(path.c_str()), 0);
  Document->modified = true;
  ASSERT_EQ(save_document(path.c_str()), 0);
  ASSERT_TRUE(read_text(path) == bytes) << "saved unchanged: " << testing::PrintToString(read_text(path));
  ASSERT_EQ(load_document(path.c_str()), 0);
  std::vector<TextPosition> places = {{0, 0}};
  for (int i = 0; i < Document->line_count && i < 200; ++i) {
    places.push_back({i, line_length(i)});
    if (document_line(i) && !document_line(i)->gap.empty()) places.push_back({i, line_length(i) + 1});
  }
  for (const TextPosition& at : places) {
    if (at.line >= Document->line_count) continue;
    type_and_take_back(at);
  }
  ASSERT_EQ(save_document(path.c_str()), 0);
  ASSERT_TRUE(read_text(path) == bytes) << "after edits taken back: " << testing::PrintToString(read_text(path));
}

TEST_F(TextDocumentTest, EveryFileIsWrittenBackByteForByte) {
  const std::string x70(70, 'x');
  std::string words;
  while (words.size() < 5000) words += "word" + std::to_string(words.size()) + ' ';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"carriage returns alone", "first\rsecond\rthird\r"},
      {"a line longer than the line limit", words + "\r\n"},
      {"a word longer than the line limit", std::string(3000, 'w') + "\r\n"},
      {"blanks and a tab at a wrap point", std::string(60, 'a') + "     \t  " + std::string(60, 'b') + "\r\n"},
      {"control bytes and NULs", std::string("a\x01" "b\0c\x1f\x7f\x1b[0m\r\n", 13)},
      {"line feeds", "one\ntwo\n\nthree\n"},
      {"no line end at the end", "one\r\ntwo"},
      {"mixed line ends", "a\r\nb\nc\rd\r\r\ne\n\r"},
      {"only line ends", "\n\n\n"},
      {"blanks at the end of a long line", x70 + "      \r\n" + std::string(40, 'y') + std::string(50, ' ') + "\n"},
      {"a long run of blanks", std::string(1, 'a').append(5000, ' ').append("b\n")},
      {"blanks only", std::string(200, ' ')},
      {"Latin-1 and UTF-8", "caf\xE9 caf\xC3\xA9\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_round_trip_identical(path, c.bytes);
  }
}

TEST_F(TextDocumentTest, RandomFilesAreWrittenBackByteForByte) {
  std::mt19937 random(13);
  const std::string pieces[] = {"a", "bc", " ", "  ", "\t", "\r", "\n", "\r\n", "\x07", std::string(1, '\0'),
                                "\xE9", std::string(70, 'w'), std::string(40, ' ')};
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) bytes += pieces[random() % std::size(pieces)];
    SCOPED_TRACE(testing::PrintToString(bytes));
    if (bytes.empty()) continue;
    expect_round_trip_identical(path, bytes);
  }
}

// Typing on the closing empty line gives a line of the file's own kind of
// line end, and the file then stays the same through every opening.
TEST_F(TextDocumentTest, TextTypedOnTheClosingLineGetsTheFilesLineEnd) {
  for (const char* end : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(end));
    load(std::string("one") + end);
    Document->cursor = {1, 0};
    type('x');
    ASSERT_EQ(save(), 0);
    const std::string expected = std::string("one") + end + "x" + end;
    EXPECT_EQ(read_text(path), expected);
    for (int opening = 0; opening < 3; ++opening) {
      ASSERT_EQ(load_document(path.c_str()), 0);
      type_and_take_back({Document->line_count - 1, 0});
      ASSERT_EQ(save(), 0);
      EXPECT_EQ(read_text(path), expected);
    }
  }
}

// An edit changes the bytes it touches: the paragraph keeps its line end,
// its blanks at the wrap and its control bytes, the others stay whole.
TEST_F(TextDocumentTest, AnEditedParagraphKeepsItsOtherBytes) {
  const std::string first = "a\x01" "b" + std::string(62, 'c') + "   \t " + std::string(70, 'd');
  load(first + "\n" + "next   \r");
  Document->cursor = {1, 2};
  type('!');
  ASSERT_EQ(save(), 0);
  std::string expected = first;
  expected = expected.substr(0, 72) + "!" + expected.substr(72);
  EXPECT_EQ(read_text(path), expected + "\n" + "next   \r");
  // A new line in it breaks it with the file's kind of line end.
  Document->cursor = {0, 1};
  new_line();
  ASSERT_EQ(save(), 0);
  expected = expected.substr(0, 1) + "\n" + expected.substr(1);
  EXPECT_EQ(read_text(path), expected + "\n" + "next   \r");
}

TEST_F(TextDocumentTest, LineFillingTheReadBufferAddsNoEmptyLine) {
  load(std::string(2047, 'q') + "\r\nz\r\n");
  Lines lines = document_texts();
  // 31 lines of 66 and one of 1, then "z" and the empty end.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[31], "q");
  EXPECT_EQ(lines[32], "z");
  EXPECT_EQ(lines[33], "");
}

TEST_F(TextDocumentTest, AFifoOrDirectoryIsNoDocument) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  alarm(10);  // a blocking open would wait for a writer for ever
  EXPECT_EQ(load_document(path.c_str()), 1);
  alarm(0);
  std::filesystem::remove(path);
  std::filesystem::create_directory(path);
  EXPECT_EQ(load_document(path.c_str()), 1);
}

TEST_F(TextDocumentTest, EmptyDocumentDeletesTheFile) {
  load("old\r\n");
  Document->cursor = {0, 3};
  for (int i = 0; i < 3; ++i) delete_char_before();
  EXPECT_TRUE(Document->modified);
  EXPECT_EQ(document_texts(), (Lines{"", ""}));
  // Empty lines left where the text was are an empty text too.
  ASSERT_EQ(save(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(Document->modified);
  EXPECT_EQ(save(), 0) << "nothing to delete is no failure";

  // So is a text of several lines cut whole.
  load("one\r\n\r\ntwo\r\n");
  select({0, 0}, {3, 0});
  cut_selection();
  ASSERT_EQ(save(), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(TextDocumentTest, FailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  struct Case {
    const char* what;
    void (*prepare)(const std::string& path);
    bool in_missing_directory;
  } cases[] = {
      {"the old file cannot be replaced",
       [](const std::string& p) {
         std::filesystem::remove(p);
         std::filesystem::create_directories(p + "/inside");
       },
       false},
      {"the directory is missing", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir place;
    std::string target = c.in_missing_directory ? place.file("gone/comment.txt") : place.file("comment.txt");
    if (!c.in_missing_directory) write_text(target, "old text\r\n");
    std::string old_bytes = read_text(target);
    load("new text\r\n");
    type('!');
    if (c.prepare) c.prepare(target);
    EXPECT_EQ(save_document(target.c_str()), 1);
    EXPECT_TRUE(Document->modified);
    if (!c.in_missing_directory && !std::filesystem::is_directory(target)) {
      EXPECT_EQ(read_text(target), old_bytes);
    }
  }
}

// The save goes to the file that was read, through a link too, and whatever
// sits beside it under a temporary-looking name is not the save's to use.
TEST_F(TextDocumentTest, SaveReplacesTheFileReadAndNothingBesideIt) {
  namespace fs = std::filesystem;
  struct Case {
    const char* what;
    const char* beside;  // made at comment.txt.tmp: "fifo", "file" or nothing
    bool linked;         // comment.txt is a link to notes/mine.txt
  } cases[] = {
      {"a link to the notes elsewhere", nullptr, true},
      {"a FIFO at the old temporary name", "fifo", false},
      {"a file of the user's at that name", "file", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir place;
    std::string comment = place.file("comment.txt");
    std::string tmp = comment + ".tmp";
    std::string real = comment;
    if (c.linked) {
      fs::create_directory(place.file("notes"));
      real = place.file("notes/mine.txt");
      fs::create_symlink(real, comment);
    }
    write_text(real, "old text\r\n");
    int reader = -1;
    if (c.beside && std::string(c.beside) == "fifo") {
      ASSERT_EQ(mkfifo(tmp.c_str(), 0600), 0);
      // A reader, so that a save that opened the FIFO would not wait for ever.
      reader = open(tmp.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
    } else if (c.beside) {
      write_text(tmp, "keep me");
    }
    ASSERT_EQ(load_document(comment.c_str()), 0);
    type('!');
    EXPECT_EQ(save_document(comment.c_str()), 0);
    EXPECT_EQ(read_text(real), "!old text\r\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
    if (c.linked) {
      EXPECT_TRUE(fs::is_symlink(comment)) << "the link stays";
    }
    if (c.beside && std::string(c.beside) == "fifo") {
      EXPECT_TRUE(fs::is_fifo(tmp));
      char byte;
      EXPECT_LE(read(reader, &byte, 1), 0) << "nothing went into the FIFO";
      close(reader);
    } else if (c.beside) {
      EXPECT_EQ(read_text(tmp), "keep me");
    }
    // Nothing left over but what was there.
    size_t entries = std::distance(fs::directory_iterator(place.path()), fs::directory_iterator());
    EXPECT_EQ(entries, 1u + (c.linked || c.beside ? 1u : 0u));
  }
}

// Notes the user keeps private stay so through a save.
TEST_F(TextDocumentTest, SaveKeepsTheFilesPermissions) {
  for (mode_t mode : {0600, 0640}) {
    SCOPED_TRACE(mode);
    TempDir place;
    std::string comment = place.file("comment.txt");
    write_text(comment, "old text\r\n");
    ASSERT_EQ(chmod(comment.c_str(), mode), 0);
    ASSERT_EQ(load_document(comment.c_str()), 0);
    type('!');
    ASSERT_EQ(save_document(comment.c_str()), 0);
    EXPECT_EQ(read_text(comment), "!old text\r\n");
    struct stat status;
    ASSERT_EQ(stat(comment.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, mode);
  }
}

// A comment file the user made read-only, or a link to one that is not
// there, is refused with a reason: neither is replaced by a new file.
TEST_F(TextDocumentTest, AReadOnlyFileOrADanglingLinkIsNotReplaced) {
  namespace fs = std::filesystem;
  for (bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a dangling link" : "a read-only file");
    TempDir place;
    std::string comment = place.file("comment.txt");
    std::string gone = place.file("gone.txt");
    if (dangling) {
      fs::create_symlink(gone, comment);
    } else {
      write_text(comment, "old text\r\n");
      ASSERT_EQ(chmod(comment.c_str(), 0444), 0);
    }
    load_document(comment.c_str());
    type('!');
    const char* reason = nullptr;
    EXPECT_EQ(save_document(comment.c_str(), &reason), 1);
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason), "");
    EXPECT_TRUE(Document->modified);
    if (dangling) {
      EXPECT_TRUE(fs::is_symlink(comment)) << "the link stays a link";
      EXPECT_FALSE(fs::exists(gone));
    } else {
      EXPECT_EQ(read_text(comment), "old text\r\n");
      struct stat status;
      ASSERT_EQ(stat(comment.c_str(), &status), 0);
      EXPECT_EQ(status.st_mode & 0777, 0444u);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(place.path()), fs::directory_iterator()), 1) << "nothing left beside";
  }
}

TEST_F(TextDocumentTest, WriteErrorLeavesThePreviousFileWhole) {
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "line " + std::to_string(i) + "\r\n";
  load(long_text);
  type('!');
  {
    FileSizeLimit limit(512);
    EXPECT_EQ(save(), 1);
  }
  EXPECT_TRUE(Document->modified);
  EXPECT_EQ(read_text(path), long_text);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left";
  // Leaving again, with room on the card, writes it.
  ASSERT_EQ(save(), 0);
  EXPECT_FALSE(Document->modified);
  EXPECT_EQ(read_text(path), "!" + long_text);
}

TEST_F(TextDocumentTest, CopiesTheSelectedBytes) {
  struct Case {
    const char* what;
    TextPosition start, end;
    Lines copied;
  } cases[] = {
      {"one line", {0, 2}, {0, 4}, {"cde"}},
      {"end column past the line", {0, 2}, {0, 40}, {"cdefg"}},
      {"start column past the line", {0, 9}, {0, 12}, {""}},
      {"over three lines", {0, 5}, {2, 1}, {"fg", "hij", "kl"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load("abcdefg\r\nhij\r\nklm\r\n");
    select(c.start, c.end);
    copy_selection();
    EXPECT_EQ(TextClipboard->entries, c.copied);
    EXPECT_FALSE(Document->selection_active);
    EXPECT_FALSE(Document->modified);
  }
  // A selection whose ends meet copies nothing and keeps the clipboard.
  select({1, 1}, {1, 1});
  copy_selection();
  EXPECT_EQ(TextClipboard->entries, (Lines{"fg", "hij", "kl"}));
}

TEST_F(TextDocumentTest, CutRemovesTheSelectionAndJoinsItsEnds) {
  load("abcdefg\r\nhij\r\nklm\r\n");
  select({0, 5}, {2, 1});
  cut_selection();
  EXPECT_EQ(TextClipboard->entries, (Lines{"fg", "hij", "kl"}));
  EXPECT_EQ(document_texts(), (Lines{"abcdem", ""}));
  EXPECT_EQ(Document->cursor.line, 0);
  EXPECT_EQ(Document->cursor.column, 5);
  EXPECT_TRUE(Document->modified);
  // And pasting it back restores the text.
  paste_clipboard();
  EXPECT_EQ(document_texts(), (Lines{"abcdefg", "hij", "klm", ""}));
}

TEST_F(TextDocumentTest, PastesEntriesAsLines) {
  load("abcd\r\n");
  TextClipboard->entries = {"x", "y", "z"};
  Document->cursor = {0, 2};
  paste_clipboard();
  EXPECT_EQ(document_texts(), (Lines{"abx", "y", "zcd", ""}));
  EXPECT_EQ(Document->cursor.line, 2);
  EXPECT_EQ(Document->cursor.column, 1);

  // At a line's end the entries stay apart from the next line.
  load("ab\r\nnext\r\n");
  Document->cursor = {0, 2};
  paste_clipboard();
  EXPECT_EQ(document_texts(), (Lines{"abx", "y", "z", "next", ""}));

  // Nothing while a selection is active.
  load("abcd\r\n");
  select({0, 0}, {0, 1});
  paste_clipboard();
  EXPECT_EQ(document_texts(), (Lines{"abcd", ""}));
  EXPECT_FALSE(Document->modified);
}

TEST_F(TextDocumentTest, BackspaceAtLineStarts) {
  load("l0\r\nl1\r\nl2\r\nl3\r\n");
  Document->cursor = {0, 0};
  delete_char_before();
  EXPECT_EQ(document_texts(), (Lines{"l0", "l1", "l2", "l3", ""}));
  EXPECT_FALSE(Document->modified);

  Document->cursor = {3, 0};
  delete_char_before();
  EXPECT_EQ(document_texts(), (Lines{"l0", "l1", "l2l3", ""}));
  EXPECT_EQ(Document->cursor.line, 2);
  EXPECT_EQ(Document->cursor.column, 2);
  EXPECT_TRUE(Document->modified);
}

TEST_F(TextDocumentTest, TypingTheSixtySeventhCharacter) {
  const std::string a60(60, 'a');
  const std::string x66(66, 'x');
  struct Case {
    const char* what;
    std::string line;
    char typed;
    Lines lines;
    std::string flags;
    TextPosition cursor;
  } cases[] = {
      {"the last word moves on", a60 + " bcdef", 'g', {a60, "bcdefg", ""}, "100", {1, 6}},
      {"without a blank the last character moves on", x66, 'y', {x66, "y", ""}, "300", {1, 1}},
      {"a blank is dropped", x66, ' ', {x66, ""}, "00", {0, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load(c.line + "\r\n");
    Document->cursor = {0, 66};
    type(c.typed);
    EXPECT_EQ(document_texts(), c.lines);
    EXPECT_EQ(continue_flags(), c.flags);
    EXPECT_EQ(Document->cursor.line, c.cursor.line);
    EXPECT_EQ(Document->cursor.column, c.cursor.column);
  }
}

TEST_F(TextDocumentTest, TypingPastTheEndPadsWithBlanks) {
  load("ab\r\n");
  Document->cursor = {0, 5};
  type('c');
  EXPECT_EQ(document_texts(), (Lines{"ab   c", ""}));
  // A code of a two-byte UTF-8 sequence is stored as its Latin-1 byte.
  insert_char(0, 0, 0xC3A9);
  EXPECT_EQ(document_texts()[0], "\xE9" "ab   c");
}

// Line breaks keep the paragraphs the user made: a new line at a line's end
// leaves an empty line, a new line inside a wrapped paragraph breaks it
// there, joining a wrapped paragraph's last line does not run it into the
// next paragraph, and a long word broken over lines gains no blank.
TEST_F(TextDocumentTest, LineBreaksKeepParagraphs) {
  const std::string text = words_150();

  load("ab\r\ncd\r\n");
  Document->cursor = {0, 2};
  new_line();
  new_line();
  EXPECT_EQ(document_texts(), (Lines{"ab", "", "", "cd", ""}));
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(read_text(path), "ab\r\n\r\n\r\ncd\r\n");

  load(text + "\r\n");
  Document->cursor = {0, 10};
  new_line();
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(read_text(path), text.substr(0, 10) + "\r\n" + text.substr(10) + "\r\n");

  load(text + "\r\nnext\r\n");
  Document->cursor = {2, 0};
  delete_char_before();
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(read_text(path), text.substr(0, 119) + text.substr(120) + "\r\nnext\r\n");

  // Editing a word that is broken over lines keeps it one word.
  load(std::string(80, 'x') + "\r\n");
  delete_char_at();
  EXPECT_EQ(document_texts(), (Lines{std::string(66, 'x'), std::string(13, 'x'), ""}));
  ASSERT_EQ(save(), 0);
  EXPECT_EQ(read_text(path), std::string(79, 'x') + "\r\n");
}

TEST_F(TextDocumentTest, FullLineRefusesMoreText) {
  reset_document(path.c_str());
  insert_char(0, TEXT_MAX_COLUMN, 'x');
  ASSERT_EQ(line_length(0), TEXT_MAX_LINE_LENGTH);
  insert_char(0, 3, 'y');
  insert_char(0, TEXT_MAX_LINE_LENGTH, 'y');
  EXPECT_EQ(line_length(0), TEXT_MAX_LINE_LENGTH);
  EXPECT_EQ(document_line(0)->text[3], ' ');

  // Joining onto a full line moves nothing and loses nothing.
  split_line(0, TEXT_MAX_LINE_LENGTH);
  insert_char(1, 0, 'z');
  join_with_previous(1);
  EXPECT_EQ(line_length(0), TEXT_MAX_LINE_LENGTH);
  EXPECT_EQ(document_texts()[1], "z");
}

TEST_F(TextDocumentTest, FullDocumentKeepsEveryCharacter) {
  std::string many;
  for (int i = 0; i < TEXT_MAX_LINES + 10; ++i) many += "x\r\n";
  load(many);
  ASSERT_EQ(Document->line_count, TEXT_MAX_LINES);

  EXPECT_FALSE(split_line(0, 0));
  EXPECT_EQ(Document->line_count, TEXT_MAX_LINES);

  // A paragraph that would need one more line stays unwrapped, but whole.
  Document->cursor = {5, 1};
  for (int i = 0; i < 70; ++i) type('y');
  EXPECT_EQ(Document->line_count, TEXT_MAX_LINES);
  const std::string typed = std::string(1, 'x').append(70, 'y');
  EXPECT_EQ(document_texts()[5], typed);

  // A paste that needs more lines is refused whole.
  TextClipboard->entries = {"p", "q"};
  Document->cursor = {7, 0};
  paste_clipboard();
  EXPECT_EQ(document_texts()[7], "x");

  // The lines past the limit were not read, but saving keeps them.
  ASSERT_EQ(save(), 0);
  std::string expected = many;
  expected.replace(5 * 3, 1, typed);
  // Compared whole: a diff of 50000 lines would not be worth printing.
  EXPECT_TRUE(read_text(path) == expected);
  // A second save after another change keeps them too.
  Document->cursor = {0, 0};
  type('z');
  ASSERT_EQ(save(), 0);
  EXPECT_TRUE(read_text(path) == "z" + expected);

  // Nor is a line lost that would have crossed the limit.
  std::string crossing;
  for (int i = 0; i < TEXT_MAX_LINES - 5; ++i) crossing += "x\r\n";
  crossing += words_150() + " " + words_150() + " " + words_150() + "\r\nend\r\n";
  load(crossing);
  EXPECT_EQ(Document->line_count, TEXT_MAX_LINES - 4) << "the long line needs eight";
  Document->modified = true;
  ASSERT_EQ(save(), 0);
  EXPECT_TRUE(read_text(path) == crossing);
  // An emptied text with such a rest is written, not deleted.
  load("a\r\n" + many);
  Document->cursor = {0, 1};
  delete_char_before();
  ASSERT_EQ(save(), 0);
  EXPECT_TRUE(read_text(path) == "\r\n" + many);
}

// A paste at the last line that would fill the document: splitting that
// line also adds the closing empty line, so three entries no longer fit and
// are refused whole (no entry may go missing), while two still fit.
TEST_F(TextDocumentTest, APasteAtTheLastLineCountsTheClosingLine) {
  std::string lines;
  for (int i = 0; i < TEXT_MAX_LINES - 3; ++i) lines += "x\r\n";
  const struct {
    Lines entries;
    Lines want_end;  // the last lines afterwards
  } cases[] = {
      {{"p", "q", "r"}, {"x", "x", ""}},
      {{"p", "q"}, {"x", "p", "q", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entries.size());
    load(lines);
    ASSERT_EQ(Document->line_count, TEXT_MAX_LINES - 2);
    TextClipboard->entries = c.entries;
    Document->cursor = {Document->line_count - 1, 0};
    paste_clipboard();
    Lines texts = document_texts();
    EXPECT_EQ(Lines(texts.end() - c.want_end.size(), texts.end()), c.want_end);
  }

  // Nor may re-wrapping the rest of the split line take lines that the
  // entries need: a line left unwrapped at the limit, two lines freed, and
  // a paste of three entries inside it.
  load(lines + "x\r\nx\r\nx\r\n");
  ASSERT_EQ(Document->line_count, TEXT_MAX_LINES);
  Document->cursor = {5, 1};
  for (int i = 0; i < 70; ++i) type('y');
  for (int i = 0; i < 2; ++i) {
    Document->cursor = {10, 0};
    delete_char_before();
  }
  ASSERT_EQ(Document->line_count, TEXT_MAX_LINES - 2);
  TextClipboard->entries = {"p", "q", "r"};
  Document->cursor = {5, 1};
  paste_clipboard();
  std::string last(71, 'y');
  last[0] = 'r';
  Lines texts = document_texts();
  EXPECT_EQ(Lines(texts.begin() + 5, texts.begin() + 8), (Lines{"xp", "q", last}));
}

// What lies past the line limit is kept on the disk, not in memory: a file
// far larger than the console's memory (here a sparse one) opens.
TEST_F(TextDocumentTest, AHugeFileIsNotReadIntoMemory) {
  constexpr off_t HUGE_SIZE = off_t{512} << 20;
  write_text(path, "");
  ASSERT_EQ(truncate(path.c_str(), HUGE_SIZE), 0);
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  ASSERT_EQ(load_document(path.c_str()), 0);
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(Document->line_count, TEXT_MAX_LINES);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 128 * 1024) << "kilobytes more at the peak";
  reset_document("");
}

}  // namespace
