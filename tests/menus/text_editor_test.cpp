// The text editor: its commands on the document (movement with the desired
// column, paging, selection), the keyboard results, and whole runs on the
// screen that leave, save, fail to save and reopen.
#include "menus/text_editor.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "menu_fixture.h"
#include "menus/text_document.h"
#include "tests/support/file_text.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

// While it lives, opening any file fails (EMFILE).
class NoFreeDescriptor {
 public:
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &old_);
    int lowest_free = open("/dev/null", O_RDONLY);
    if (lowest_free < 0) std::abort();
    close(lowest_free);
    rlimit none = old_;
    none.rlim_cur = static_cast<rlim_t>(lowest_free);
    setrlimit(RLIMIT_NOFILE, &none);
  }
  ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &old_); }
  NoFreeDescriptor(const NoFreeDescriptor&) = delete;
  NoFreeDescriptor& operator=(const NoFreeDescriptor&) = delete;

 private:
  rlimit old_;
};

std::string line_text(int i) {
  const TextLine* line = document_line(i);
  return line ? std::string(line->text, line->length) : std::string();
}

class TextEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { create_text_tools(); }

  void load(const std::string& bytes) {
    write_text(path, bytes);
    ASSERT_EQ(load_document(path.c_str()), 0);
  }

  // Lines of the given lengths, each of one letter.
  void load_lengths(std::initializer_list<int> lengths) {
    std::string bytes;
    char letter = 'a';
    for (int n : lengths) bytes += std::string(n, letter++) + "\r\n";
    load(bytes);
  }

  static void press(ButtonMask mask, int times = 1) {
    for (int i = 0; i < times; ++i) editor_buttons(mask);
  }

  static void expect_cursor(int line, int column) {
    EXPECT_EQ(Document->cursor.line, line);
    EXPECT_EQ(Document->cursor.column, column);
  }

  TempDir dir;
  std::string path = dir.file("comment.txt");
};

TEST_F(TextEditorTest, VerticalMovesAimForTheDesiredColumn) {
  struct Case {
    const char* what;
    std::initializer_list<int> lengths;
    int start_line;
    ButtonMask move;
    int second_column;
    int third_column;
  } cases[] = {
      {"up keeps a short line's column on a longer line", {30, 10, 60}, 2, BUTTON_UP, 10, 10},
      {"down goes back towards the desired column", {60, 10, 30}, 0, BUTTON_DOWN, 10, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_lengths(c.lengths);
    Document->cursor = {c.start_line, 0};
    press(BUTTON_RIGHT, 40);
    expect_cursor(c.start_line, 40);
    int step = c.move == BUTTON_UP ? -1 : 1;
    press(c.move);
    expect_cursor(c.start_line + step, c.second_column);
    press(c.move);
    expect_cursor(c.start_line + 2 * step, c.third_column);
  }
}

TEST_F(TextEditorTest, LineEndStaysAtLineEnds) {
  load_lengths({50, 20, 40});
  press(BUTTON_LTRIGGER | BUTTON_RIGHT);
  expect_cursor(0, 50);
  press(BUTTON_DOWN);
  expect_cursor(1, 20);
  press(BUTTON_DOWN);
  expect_cursor(2, 40);
  press(BUTTON_UP, 2);
  expect_cursor(0, 50);
  // A move along the line ends it.
  press(BUTTON_LEFT);
  press(BUTTON_DOWN);
  expect_cursor(1, 20);
  press(BUTTON_UP);
  expect_cursor(0, 49);
  press(BUTTON_DOWN, 3);
  expect_cursor(3, 0);  // the empty last line
}

TEST_F(TextEditorTest, RightRunsOnToTheNextLineAndPastTheLastEnd) {
  load("ab\r\ncd\r\n");
  Document->cursor = {0, 2};
  press(BUTTON_RIGHT);
  expect_cursor(1, 0);
  press(BUTTON_LEFT);
  expect_cursor(0, 2);
  // On the last line it goes on past the end, and typing there pads it.
  press(BUTTON_LTRIGGER | BUTTON_DOWN);
  expect_cursor(2, 0);
  press(BUTTON_RIGHT, 4);
  expect_cursor(2, 4);
  editor_keyboard_result('y');
  EXPECT_EQ(line_text(2), "    y");
}

TEST_F(TextEditorTest, WordMovesStopAtWordStarts) {
  struct Case {
    const char* line;
    int from;
    ButtonMask move;
    int to;
  } cases[] = {
      {"ab  cd ef", 0, BUTTON_RIGHT, 4}, {"ab  cd ef", 2, BUTTON_RIGHT, 4}, {"ab  cd ef", 4, BUTTON_RIGHT, 7},
      {"ab  cd ef", 7, BUTTON_RIGHT, 9},  // no blank follows: the line's end
      {"ab  cd ef", 9, BUTTON_LEFT, 7},  {"ab  cd ef", 7, BUTTON_LEFT, 4},  {"ab  cd ef", 4, BUTTON_LEFT, 0},
      {"ab  cd ef", 20, BUTTON_LEFT, 7},  // from past the end
      {"  x", 1, BUTTON_LEFT, 1},         // a line that starts with blanks stops at column 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " from " + std::to_string(c.from));
    load(std::string(c.line) + "\r\n");
    Document->cursor = {0, c.from};
    press(BUTTON_RTRIGGER | c.move);
    expect_cursor(0, c.to);
  }
}

TEST_F(TextEditorTest, PagingMovesTheViewWithTheCursor) {
  std::string bytes;
  for (int i = 0; i < 60; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  load(bytes);
  Document->cursor = {30, 3};
  Document->top = 20;
  press(BUTTON_RTRIGGER | BUTTON_UP);
  expect_cursor(6, 3);
  EXPECT_EQ(Document->top, 6);
  press(BUTTON_RTRIGGER | BUTTON_UP);
  expect_cursor(0, 3);
  press(BUTTON_RTRIGGER | BUTTON_DOWN, 3);
  expect_cursor(60, 3);  // the last line, the empty one after the text
  EXPECT_EQ(Document->top, 60 - 23);
}

TEST_F(TextEditorTest, SelectionGrowsAndShrinksAndIsCopied) {
  load("abcdef\r\nghijkl\r\nmnopqr\r\nstuvwx\r\n");
  press(BUTTON_RIGHT, 2);
  EXPECT_EQ(editor_buttons(BUTTON_RTRIGGER | BUTTON_SELECT), EDITOR_WAIT_FOR_RELEASE);
  press(BUTTON_DOWN, 3);
  EXPECT_EQ(Document->selection_end.line, 3);
  press(BUTTON_UP);
  EXPECT_EQ(Document->selection_end.line, 2) << "moving back shrinks it a line";
  EXPECT_EQ(Document->selection_start.line, 0);
  press(BUTTON_DOWN);
  press(BUTTON_UP, 2);
  press(BUTTON_RIGHT);
  EXPECT_EQ(Document->selection_start.line, 0);
  EXPECT_EQ(Document->selection_start.column, 2);
  EXPECT_EQ(Document->selection_end.line, 1);
  EXPECT_EQ(Document->selection_end.column, 3);
  press(BUTTON_RTRIGGER | BUTTON_X);
  EXPECT_EQ(TextClipboard->entries, (std::vector<std::string>{"cdef", "ghij"}));
  EXPECT_FALSE(Document->selection_active);
  EXPECT_FALSE(Document->modified);
  // Cut and paste move it elsewhere.
  Document->cursor = {0, 2};
  press(BUTTON_RTRIGGER | BUTTON_SELECT);
  press(BUTTON_RIGHT, 2);
  press(BUTTON_RTRIGGER | BUTTON_B);
  EXPECT_EQ(line_text(0), "abf");
  press(BUTTON_LTRIGGER | BUTTON_RIGHT);
  press(BUTTON_RTRIGGER | BUTTON_A);
  EXPECT_EQ(line_text(0), "abfcde");
  expect_cursor(0, 6);
  // Deleting with a selection cuts it; an empty one is only switched off.
  press(BUTTON_LTRIGGER | BUTTON_LEFT);
  press(BUTTON_RTRIGGER | BUTTON_SELECT);
  press(BUTTON_Y);
  EXPECT_EQ(line_text(0), "abfcde");
  EXPECT_FALSE(Document->selection_active);
  press(BUTTON_RTRIGGER | BUTTON_SELECT);
  press(BUTTON_RIGHT);
  press(BUTTON_X);
  EXPECT_EQ(line_text(0), "fcde");
  EXPECT_EQ(TextClipboard->entries, (std::vector<std::string>{"ab"}));
}

TEST_F(TextEditorTest, ThePcKeyboardTypesMovesSelectsAndCopies) {
  auto ch = [](int c, bool ctrl = false) { return TextKey{TEXT_CHARACTER, c, false, ctrl}; };
  auto key = [](TextKeyKind k, bool shift = false, bool ctrl = false) { return TextKey{k, 0, shift, ctrl}; };
  auto text = [&](const char* t) {
    std::vector<TextKey> keys;
    for (const char* p = t; *p; ++p) keys.push_back(ch(static_cast<unsigned char>(*p)));
    return keys;
  };
  auto join = [](std::vector<TextKey> a, const std::vector<TextKey>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const struct {
    const char* what;
    std::vector<TextKey> keys;
    std::vector<std::string> lines;
    int line, column;
  } cases[] = {
      {"letters, signs and blanks", text("Hi, 2+2=4 ok!"), {"Hi, 2+2=4 ok!"}, 0, 13},
      {"Return splits, Backspace joins",
       join(text("ab"), {key(TEXT_LEFT), key(TEXT_RETURN), key(TEXT_BACKSPACE)}), {"ab"}, 0, 1},
      {"Delete takes the character under the cursor",
       join(text("abc"), {key(TEXT_HOME), key(TEXT_DELETE), key(TEXT_END), ch('!')}), {"bc!"}, 0, 3},
      {"up and down keep the column",
       join(text("abcd"), join({key(TEXT_RETURN)}, join(text("xy"), {key(TEXT_UP), ch('-')}))), {"ab-cd", "xy"}, 0, 3},
      {"Shift+Left selects, Ctrl+X cuts, Ctrl+V pastes",
       join(text("one two"), {key(TEXT_LEFT, true), key(TEXT_LEFT, true), key(TEXT_LEFT, true), ch('x', true),
                              key(TEXT_HOME), ch('v', true), ch(' ')}),
       {"two one "}, 0, 4},
      {"Ctrl+C copies, a move without Shift drops the selection",
       join(text("ab"), {key(TEXT_HOME, true), ch('c', true), key(TEXT_END), ch('v', true), key(TEXT_LEFT, true),
                         key(TEXT_RIGHT), ch('v', true)}),
       {"ababab"}, 0, 6},
      {"Ctrl+Left goes by words, Ctrl+Home to the start",
       join(text("ab cd"), {key(TEXT_LEFT, false, true), ch('-'), key(TEXT_HOME, false, true), ch('>')}),
       {">ab -cd"}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load("");
    for (const TextKey& k : c.keys) editor_text_key(k);
    for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(line_text(static_cast<int>(i)), c.lines[i]) << i;
    EXPECT_EQ(line_text(static_cast<int>(c.lines.size())), "");
    expect_cursor(c.line, c.column);
    EXPECT_TRUE(Document->modified);
  }
}

TEST_F(TextEditorTest, ButtonsAndKeysEdit) {
  const std::string x66(66, 'x');
  load(x66 + "\r\nsecond\r\n");
  Document->cursor = {0, 66};
  press(BUTTON_A);
  EXPECT_EQ(line_text(0), x66) << "a blank at a full line's end is dropped";
  expect_cursor(0, 67);
  Document->cursor = {1, 3};
  press(BUTTON_B);
  EXPECT_EQ(line_text(1), "sec");
  EXPECT_EQ(line_text(2), "ond");
  expect_cursor(2, 0);
  press(BUTTON_X);
  EXPECT_EQ(line_text(1), "second");
  press(BUTTON_Y);
  EXPECT_EQ(line_text(1), "secnd");
  EXPECT_EQ(editor_keyboard_result('o'), EDITOR_STAY);
  EXPECT_EQ(line_text(1), "second");
  editor_keyboard_result(182);
  EXPECT_EQ(line_text(1), "secnd");
  editor_keyboard_result(183);
  EXPECT_EQ(line_text(2), "nd");
  editor_keyboard_result(179);
  EXPECT_EQ(line_text(2), "");
  editor_keyboard_result(164);
  expect_cursor(0, 0);
  EXPECT_EQ(editor_keyboard_result(1), EDITOR_HIDE_KEYBOARD);
  EXPECT_EQ(editor_keyboard_result(2), EDITOR_HIDE_KEYBOARD);
  EXPECT_EQ(editor_buttons(BUTTON_START), EDITOR_SHOW_KEYBOARD);
  EXPECT_EQ(editor_buttons(BUTTON_SELECT), EDITOR_LEAVE);
  EXPECT_EQ(editor_buttons(BUTTON_LTRIGGER | BUTTON_SELECT), EDITOR_STAY);
}

// Whole runs of the editor on the screen, buttons through SDL's queue.
class EditorScreen : public TextEditorTest {
 protected:
  void SetUp() override {
    TextEditorTest::SetUp();
    host_test::open_screen();
    menu_test::release_everything();
    // Another file first, so that each run opens path afresh.
    reset_document("");
  }
  void TearDown() override { menu_test::release_everything(); }

  // The editor first waits for the buttons to be let go: a release ahead of
  // the taps lets that wait end before them.
  // L and R go down first and up last, as a user holds them.
  static void queue_taps(std::initializer_list<ButtonMask> taps) {
    constexpr ButtonMask shoulders = BUTTON_LTRIGGER | BUTTON_RTRIGGER;
    menu_test::push_button(BUTTON_A, false);
    for (ButtonMask mask : taps) {
      for (ButtonMask bit : {BUTTON_LTRIGGER, BUTTON_RTRIGGER})
        if (mask & bit) menu_test::push_button(bit, true);
      menu_test::tap(mask & ~shoulders);
      for (ButtonMask bit : {BUTTON_LTRIGGER, BUTTON_RTRIGGER})
        if (mask & bit) menu_test::push_button(bit, false);
    }
  }
};

TEST_F(EditorScreen, LeavingSavesOnlyAChange) {
  write_text(path, "kept as it is\n");
  queue_taps({BUTTON_DOWN, BUTTON_SELECT});
  edit_text_file(path.c_str());
  EXPECT_EQ(read_text(path), "kept as it is\n") << "moving is no change";

  queue_taps({BUTTON_A, BUTTON_SELECT});
  edit_text_file(path.c_str());
  EXPECT_EQ(read_text(path), "kept as it is\n \n") << "with the file's own line ends";
  expect_cursor(1, 1);

  // Reopening the same file keeps the document and the cursor.
  write_text(path, "changed behind the editor\r\n");
  queue_taps({BUTTON_X, BUTTON_X, BUTTON_SELECT});
  edit_text_file(path.c_str());
  EXPECT_EQ(read_text(path), "kept as it is\n");

  // A document left as one empty line removes the file.
  queue_taps({BUTTON_LTRIGGER | BUTTON_UP, BUTTON_RTRIGGER | BUTTON_SELECT, BUTTON_LTRIGGER | BUTTON_DOWN,
              BUTTON_RTRIGGER | BUTTON_B, BUTTON_SELECT});
  edit_text_file(path.c_str());
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A comment file that is there but cannot be read opens empty, says so on
// the screen and why on standard error, and is never written over.
TEST_F(EditorScreen, AnUnreadableFileSaysSoAndIsKept) {
  std::filesystem::remove(path);
  std::filesystem::create_directories(path + "/inside");
  queue_taps({BUTTON_A, BUTTON_SELECT, BUTTON_B});
  testing::internal::CaptureStderr();
  edit_text_file(path.c_str());
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cannot read " + path + ": it is a directory"), std::string::npos) << said;
  EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
  std::filesystem::remove_all(path);
}

TEST_F(EditorScreen, AFailedSaveStaysInTheEditorUnlessBLeavesUnsaved) {
  write_text(path, "ab\r\n");
  // The first SELECT cannot write (the card is full); DOWN answers the
  // prompt with "stay", and the deletions and the second SELECT still reach
  // the editor: an empty text needs no writing.
  queue_taps({BUTTON_A, BUTTON_SELECT, BUTTON_DOWN, BUTTON_X, BUTTON_Y, BUTTON_Y, BUTTON_Y, BUTTON_SELECT});
  {
    FileSizeLimit full(2);
    edit_text_file(path.c_str());
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(Document->modified);

  // B at the prompt leaves without writing: the old file is as it was and
  // the change is still in the document.
  load("ab\r\n");
  queue_taps({BUTTON_A, BUTTON_SELECT, BUTTON_B});
  {
    FileSizeLimit full(2);
    edit_text_file(path.c_str());
  }
  EXPECT_EQ(read_text(path), "ab\r\n");
  EXPECT_TRUE(Document->modified);
}

// A comment file that is there but cannot be read (not the user's, say)
// shows as empty; what is typed there must not replace the notes unseen.
TEST_F(EditorScreen, AFileThatCouldNotBeReadIsNotReplaced) {
  write_text(path, "notes the editor never showed\r\n");
  {
    // No descriptor left: the open fails as a file of another user's would.
    NoFreeDescriptor none;
    queue_taps({BUTTON_A, BUTTON_SELECT, BUTTON_B});
    edit_text_file(path.c_str());
  }
  EXPECT_EQ(line_text(0), " ");
  // The same file again: the document is kept, and leaving does not write it.
  queue_taps({BUTTON_SELECT, BUTTON_B});
  edit_text_file(path.c_str());
  EXPECT_EQ(read_text(path), "notes the editor never showed\r\n");
  EXPECT_TRUE(Document->modified);

  // Once that file is gone, the text can be saved.
  std::filesystem::remove(path);
  queue_taps({BUTTON_SELECT});
  edit_text_file(path.c_str());
  EXPECT_EQ(read_text(path), " \r\n");
}

TEST_F(EditorScreen, DrawsTabsSelectionAndCursor) {
  load("a\tb\r\n");
  // The first run opens the file; the selection of a and the tab is drawn.
  queue_taps({BUTTON_RTRIGGER | BUTTON_SELECT, BUTTON_RIGHT, BUTTON_SELECT});
  edit_text_file(path.c_str());
  Colour cyan = map_rgb(0, 255, 255);
  Colour black = map_rgb(0, 0, 0);
  auto cell = [](int column, Colour colour) { return menu_test::pixels_in_text(2 + 6 * column, 0, 1, colour); };
  EXPECT_GT(cell(0, black), 0) << "a selected";
  EXPECT_GT(cell(1, black), 0) << "the tab selected";
  EXPECT_EQ(cell(2, black), 0) << "b not selected";
  EXPECT_GT(cell(2, cyan), 0);

  // Unselected, the tab shows its glyph where a blank would show nothing.
  queue_taps({BUTTON_RTRIGGER | BUTTON_SELECT, BUTTON_LTRIGGER | BUTTON_RIGHT, BUTTON_SELECT});
  edit_text_file(path.c_str());
  EXPECT_EQ(cell(1, black), 0);
  EXPECT_GT(cell(1, cyan), 0);
}

// Scrolled down, the cursor is drawn on its own line of the view and on no
// other: seen in a screenshot while RIGHT is held, when it shows whatever
// the blink.
std::string scrolled_path;
void edit_scrolled() { edit_text_file(scrolled_path.c_str()); }

TEST_F(EditorScreen, TheCursorIsDrawnOnItsLineWhenTheViewHasScrolled) {
  std::string blank_lines;
  for (int i = 0; i < 60; ++i) blank_lines += "          \r\n";
  write_text(path, blank_lines);
  scrolled_path = path;
  std::string shot = dir.file("cursor.png"), script;
  for (int i = 0; i < 40; ++i) script += "tap DOWN\n";
  script += "tap RIGHT\ntap RIGHT\npress RIGHT\nwait 50\nscreenshot " + shot + "\nrelease RIGHT\ntap SELECT\n";
  menu_test::run_with_script(script, edit_scrolled);
  expect_cursor(40, 3);
  const int top = Document->top;
  ASSERT_GT(top, 0) << "the view has scrolled";
  menu_test::Picture picture = menu_test::load_picture(shot);
  ASSERT_FALSE(picture.rgb.empty());
  const uint32_t cyan = menu_test::stored_rgb(map_rgb(0, 255, 255));
  const int x = 2 + 6 * 3, cursor_row = 40 - top;
  for (int row = 0; row < 24; ++row) {
    int lit = 0;
    for (int y = 10 * row; y < 10 * row + 10; ++y) lit += picture.at(x, y) == cyan;
    EXPECT_EQ(lit, row == cursor_row ? 10 : 0) << "row " << row;
  }
}

}  // namespace
