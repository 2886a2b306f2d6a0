// The help viewer: reading help.txt, the scrolling limits, the rows on the
// screen and the top line kept between openings.
#include "menus/help_viewer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "menu_fixture.h"
#include "menus/menu_common.h"
#include "tests/support/temp_dir.h"

namespace {

void set_lines(int count, int top = 0) {
  help_text.lines.clear();
  for (int i = 0; i < count; ++i) help_text.lines.push_back("line " + std::to_string(i));
  help_text.top = top;
}

void read_from(const std::string& bytes) {
  TempDir dir;
  std::string path = dir.file("help.txt");
  std::ofstream(path, std::ios::binary) << bytes;
  help_text = HelpText();
  read_help_text(path.c_str());
}

TEST(HelpViewer, ScrollsWithinTheText) {
  struct Case {
    const char* what;
    int lines, top;
    std::vector<ButtonMask> presses;
    int expected_top;
  } cases[] = {
      // 23 rows of text and the keys below them: the last page is as far as
      // it goes.
      {"DOWN stops at the last page", 30, 0, std::vector<ButtonMask>(40, BUTTON_DOWN), 7},
      {"with 23 lines DOWN does nothing", 23, 0, std::vector<ButtonMask>(40, BUTTON_DOWN), 0},
      {"RIGHT moves a page", 60, 0, {BUTTON_RIGHT}, 23},
      {"RIGHT stops at the last page", 30, 0, {BUTTON_RIGHT, BUTTON_RIGHT}, 7},
      {"with 10 lines RIGHT does nothing", 10, 0, {BUTTON_RIGHT}, 0},
      {"UP stops at the first line", 30, 2, {BUTTON_UP, BUTTON_UP, BUTTON_UP}, 0},
      {"LEFT from 7 goes to 0", 30, 7, {BUTTON_LEFT}, 0},
      {"LEFT from 30 goes to 7", 60, 30, {BUTTON_LEFT}, 7},
      {"other buttons do nothing",
       30,
       5,
       {BUTTON_A, BUTTON_B, BUTTON_X, BUTTON_Y, BUTTON_LTRIGGER, BUTTON_RTRIGGER, BUTTON_START, 0},
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    set_lines(c.lines, c.top);
    for (ButtonMask mask : c.presses) ASSERT_TRUE(help_action(mask));
    EXPECT_EQ(help_text.top, c.expected_top);
  }
  EXPECT_FALSE(help_action(BUTTON_SELECT));
  EXPECT_FALSE(help_action(BUTTON_SELECT | BUTTON_DOWN));
}

TEST(HelpViewer, ReadsLinesInPieces) {
  read_from(std::string(600, 'x') + "\r\nnext\r\n");
  EXPECT_EQ(help_text.lines, (std::vector<std::string>{std::string(511, 'x'), std::string(89, 'x'), "next"}));

  std::string many;
  for (int i = 0; i < 5000; ++i) many += std::to_string(i) + "\n";
  read_from(many);
  ASSERT_EQ(help_text.lines.size(), 4096u);
  EXPECT_EQ(help_text.lines.back(), "4095");

  help_text = HelpText();
  read_help_text("/nonexistent/help.txt");
  EXPECT_EQ(help_text.lines, (std::vector<std::string>{"no help file found !"}));
  // A FIFO in its place is not waited for.
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
  help_text = HelpText();
  alarm(10);
  read_help_text(dir.file("fifo.txt").c_str());
  alarm(0);
  EXPECT_EQ(help_text.lines, (std::vector<std::string>{"no help file found !"}));
  // Nor is a file tried again once read, in this run.
  std::ofstream(dir.file("help.txt")) << "text\n";
  read_help_text(dir.file("help.txt").c_str());
  EXPECT_EQ(help_text.lines, (std::vector<std::string>{"no help file found !"}));
}

// The viewer first waits for the buttons to be let go: a release ahead of
// the taps lets that wait end before them.
void queue_taps(std::initializer_list<ButtonMask> taps) {
  menu_test::push_button(BUTTON_A, false);
  for (ButtonMask mask : taps) menu_test::tap(mask);
}

class HelpScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    host_test::open_screen();
    menu_test::release_everything();
  }
  void TearDown() override { menu_test::release_everything(); }
};

TEST_F(HelpScreen, ShowsRowsCutToTheWidthAndReopensWhereLeft) {
  set_lines(200);
  help_text.lines[1] = std::string(600, 'W');
  queue_taps({BUTTON_DOWN, BUTTON_SELECT});
  show_help();
  EXPECT_EQ(help_text.top, 1);
  Colour cyan = map_rgb(0, 255, 255);
  EXPECT_GT(menu_test::pixels_in_text(40 + 52 * 6, 0, 1, cyan), 0) << "the 53rd column is drawn";
  EXPECT_EQ(menu_test::pixels_in_text(40 + 53 * 6, 0, 5, cyan), 0) << "nothing past 53 columns";
  EXPECT_TRUE(menu_test::text_in_colour(40, 10, "line 2", cyan));

  // Leaving at line 100 opens at line 100 the next time.
  help_text.top = 100;
  queue_taps({BUTTON_SELECT});
  show_help();
  EXPECT_EQ(help_text.top, 100);
  EXPECT_TRUE(menu_test::text_in_colour(40, 0, "line 100", cyan));
  // The last page ends with the last line; the keys are named below it.
  help_text.top = 190;
  queue_taps({BUTTON_DOWN, BUTTON_SELECT});
  show_help();
  EXPECT_EQ(help_text.top, 200 - 23);
  EXPECT_TRUE(menu_test::text_in_colour(40, 220, "line 199", cyan));
  EXPECT_TRUE(menu_test::text_in_colour(40, 231, "UP/DOWN: line  LEFT/RIGHT: page  SELECT: back", menu_hint_colour()));
}

}  // namespace
