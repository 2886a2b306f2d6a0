/*
 * Checks the button map from its defaults through loading and saving to the key presses its codes
 * cause. A load starts from the defaults, applies the lines of the file and replaces ButtonMap, or
 * leaves it alone on failure; a save writes out the whole map, so a saved file loads back to the
 * same one. ButtonMap, HomeDir, the layer latches and KeyState are globals, so tests set them to
 * known values before they look at a result.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "input/dispatch.h"
#include "input/key_mapping.h"
#include "machine/keyboard_matrix.h"
#include "machine/startup.h"
#include "tests/support/file_text.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

// The default mapping as the README's table of buttons gives it, by the
// calculator keys' names.
TEST(DefaultMapping, IsTheTableOfTheReadme) {
  const struct {
    MappingLayer layer;
    ButtonPosition position;
    const char* key;
  } cases[] = {
      {LAYER_NORMAL, POSITION_UP, "UP"},     {LAYER_NORMAL, POSITION_RIGHT, "RIGHT"},
      {LAYER_NORMAL, POSITION_DOWN, "DOWN"}, {LAYER_NORMAL, POSITION_LEFT, "LEFT"},
      {LAYER_NORMAL, POSITION_A, "SPACE"},   {LAYER_NORMAL, POSITION_B, "ENTER1"},
      {LAYER_NORMAL, POSITION_X, "ESCAPE"},  {LAYER_NORMAL, POSITION_Y, "BACKSPACE"},
      {LAYER_L, POSITION_UP, "F1"},          {LAYER_L, POSITION_RIGHT, "F2"},
      {LAYER_L, POSITION_DOWN, "F3"},        {LAYER_L, POSITION_LEFT, "F4"},
      {LAYER_L, POSITION_A, "2ND"},          {LAYER_L, POSITION_B, "DIAMOND"},
      {LAYER_L, POSITION_X, "HAND"},         {LAYER_L, POSITION_Y, "APPS"},
      {LAYER_R, POSITION_A, ")"},            {LAYER_R, POSITION_B, ","},
      {LAYER_R, POSITION_Y, "("},            {LAYER_R, POSITION_X, "DIAMOND"},
  };
  for (const auto& c : cases) {
    KeyCode code = DefaultButtonMap[c.layer][c.position];
    // Negative codes stand for no key or a layer and would index in front of KeyTable, so the test
    // stops here before the lookup.
    ASSERT_GE(code, 0) << c.key;
    EXPECT_STREQ(KeyTable[code].name, c.key) << "layer " << c.layer << ", position " << c.position;
  }
  // L and R select their layers while held in every layer; SELECT and START
  // are the menu's and the on-screen keyboard's, no calculator key.
  for (int layer = 0; layer < MAPPING_LAYER_COUNT; ++layer) {
    EXPECT_EQ(DefaultButtonMap[layer][POSITION_LTRIGGER], -2);
    EXPECT_EQ(DefaultButtonMap[layer][POSITION_RTRIGGER], -3);
    EXPECT_EQ(DefaultButtonMap[layer][POSITION_SELECT], -1);
    EXPECT_EQ(DefaultButtonMap[layer][POSITION_START], -1);
  }
}

// Gives each test its own directory, the default map and clear latches. HomeDir is shared by the
// whole process, so it is saved here and put back even after a test that points it elsewhere.
class MappingFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::strcpy(saved_home_, HomeDir);
    reset_mapping_to_defaults();
    clear_layer_latches();
  }
  void TearDown() override {
    std::strcpy(HomeDir, saved_home_);
  }
  std::string path(const char* name) const { return dir_ + "/" + name; }
  TempDir temp_;
  // Members are initialised in the order of their declaration, so temp_ has to stay above this
  // line, which reads its path.
  const std::string dir_ = temp_.str();
  char saved_home_[PATH_CAPACITY];
};

struct Changed {
  int layer, position;
  KeyCode value;
};

struct LoadCase {
  const char* what;
  // A std::string with an explicit length can carry a zero byte. The row that uses this counts 9
  // characters, which also leaves off the last line end.
  std::string text;
  std::vector<Changed> changed;  // everything else stays at the default
};

TEST_F(MappingFileTest, LoadReadsLinesAsTheFormatSays) {
  // The length places a setting right behind 511 characters. A reader that took each piece of 511
  // as a line would find "UP=9" at the start of the next piece and map UP to 9; the row expects
  // only DOWN to change. The first long comment does the same with "#" and 510 characters in front
  // of "A=-1".
  const std::string long_piece(511, 'x');
  // A line that is skipped leaves the default, but a known name with an unusable number does not:
  // "UP=" stores 0, which is the code of "A". Values are not checked against the key table here,
  // so 1000 is kept and only numbers beyond 32 bits are limited.
  const LoadCase cases[] = {
      {"one line, name in another case", "l_a=52\n", {{LAYER_L, POSITION_A, 52}}},
      {"blank before the name", " UP=5\n", {}},
      {"blank before the equals sign", "UP = 5\n", {}},
      {"digits then garbage", "UP=12abc\n", {{LAYER_NORMAL, POSITION_UP, 12}}},
      {"no digits", "UP=\n", {{LAYER_NORMAL, POSITION_UP, 0}}},
      {"blanks and sign before the digits", "R_JOY_FIRE=  -7\n", {{LAYER_R, POSITION_JOY_FIRE, -7}}},
      {"comment", "#UP=5\n", {}},
      {"no equals sign", "UP5\n", {}},
      {"unknown name", "UPP=5\nL_=5\n", {}},
      {"last value wins", "UP=5\nup=7\n", {{LAYER_NORMAL, POSITION_UP, 7}}},
      {"first equals sign splits", "X=5=6\n", {{LAYER_NORMAL, POSITION_X, 5}}},
      {"windows line ends", "DOWN=1\r\nr_left=-1\r\n",
       {{LAYER_NORMAL, POSITION_DOWN, 1}, {LAYER_R, POSITION_LEFT, -1}}},
      {"no line end at the end", "JOY_LEFT=3", {{LAYER_NORMAL, POSITION_JOY_LEFT, 3}}},
      {"out of range kept as read", "B=1000\n", {{LAYER_NORMAL, POSITION_B, 1000}}},
      {"overflow saturates", "B=99999999999\nY=-99999999999\n",
       {{LAYER_NORMAL, POSITION_B, INT32_MAX}, {LAYER_NORMAL, POSITION_Y, INT32_MIN}}},
      // A longer line is ignored whole: its tail is no line of its own.
      {"long line", long_piece + "UP=9\nDOWN=7\n", {{LAYER_NORMAL, POSITION_DOWN, 7}}},
      // Unless it is a comment: every piece of it is comment.
      {"long comment", "#" + std::string(510, 'x') + "A=-1\n#" + long_piece + long_piece + "B=5\nY=3\n",
       {{LAYER_NORMAL, POSITION_Y, 3}}},
      {"zero bytes in a comment", std::string("#a\0b\nUP=2\n", 9), {{LAYER_NORMAL, POSITION_UP, 2}}},
      {"empty file", "", {}},
  };
  for (const LoadCase& c : cases) {
    write_text(path("case.kbd"), c.text);
    // The load starts from the defaults, not from what is mapped now.
    ButtonMap[LAYER_NORMAL][POSITION_RIGHT] = 77;
    ASSERT_EQ(load_mapping_file(path("case.kbd").c_str()), 0) << c.what;
    // The whole map is compared, not just the entries named in the row, so a line that also
    // changed some other position fails the test.
    MappingLayers expected = DefaultButtonMap;
    for (const Changed& change : c.changed) expected[change.layer][change.position] = change.value;
    EXPECT_EQ(ButtonMap, expected) << c.what;
  }
  // A long comment is a comment, no overlong line to warn about; a long
  // line of settings is named.
  for (bool comment : {true, false}) {
    write_text(path("case.kbd"), (comment ? "#" : "UP=") + long_piece + "\n");
    testing::internal::CaptureStderr();
    load_mapping_file(path("case.kbd").c_str());
    std::string said = testing::internal::GetCapturedStderr();
    // The warning is expected for the "UP=" line alone; both texts are longer than 511 characters.
    EXPECT_EQ(said.find("longer than") != std::string::npos, !comment) << said;
  }
}

TEST_F(MappingFileTest, LoadClearsTheLayerLatchesEvenWhenItFails) {
  write_text(path("some.kbd"), "A=1\n");
  ASSERT_EQ(mkdir(path("folder.kbd").c_str(), 0700), 0);
  const struct {
    std::string file;
    int result;
  } cases[] = {
      {path("some.kbd"), 0},
      {path("missing.kbd"), 1},
      {path("folder.kbd"), 1},  // opens, but nothing can be read from it
  };
  for (const auto& c : cases) {
    input_dispatch.l_latch = 1;
    input_dispatch.r_latch = 1;
    // 7 differs from the 1 in some.kbd, so the value afterwards tells a map that was loaded from
    // one that was left alone.
    ButtonMap[LAYER_NORMAL][POSITION_A] = 7;
    EXPECT_EQ(load_mapping_file(c.file.c_str()), c.result) << c.file;
    EXPECT_EQ(input_dispatch.l_latch, 0);
    EXPECT_EQ(input_dispatch.r_latch, 0);
    // A failed load leaves the current mapping alone.
    EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], c.result == 0 ? 1 : 7) << c.file;
  }
}

// The 51 lines are 3 layers of 17 positions, written layer by layer, so a line's index is layer *
// 17 + position. The L layer starts at 17 and the R layer at 34; R_JOY_LEFT, position 16, is 34 +
// 16 = 50.
TEST_F(MappingFileTest, SaveWritesAllFiftyOneLinesAndLoadsBackTheSameMap) {
  write_text(path("partial.kbd"), "# mine\r\nl_a=52\r\nR_X=-1\r\nSTART=1000\r\n");
  ASSERT_EQ(load_mapping_file(path("partial.kbd").c_str()), 0);
  const MappingLayers loaded = ButtonMap;
  ASSERT_EQ(save_mapping_file(path("saved.kbd").c_str()), 0);

  std::string text = read_text(path("saved.kbd"));
  std::vector<std::string> lines;
  // Collects only pieces that end in a line feed. Text after the last one would not be counted,
  // which is why the final character is checked as well.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], "UP=146");
  EXPECT_EQ(lines[1], "RIGHT=147");
  EXPECT_EQ(lines[9], "START=1000");
  EXPECT_EQ(lines[17], "L_UP=148");
  EXPECT_EQ(lines[17 + POSITION_A], "L_A=52");
  EXPECT_EQ(lines[34 + POSITION_X], "R_X=-1");
  EXPECT_EQ(lines[50], "R_JOY_LEFT=144");

  // Without this reset the comparison would also pass if the load did nothing.
  reset_mapping_to_defaults();
  ASSERT_EQ(load_mapping_file(path("saved.kbd").c_str()), 0);
  EXPECT_EQ(ButtonMap, loaded);
}

TEST_F(MappingFileTest, SaveReportsFilesThatCannotBeWritten) {
  EXPECT_EQ(save_mapping_file(path("no/such/dir.kbd").c_str()), 1);
  // The file opens and the write fails: no "File saved !" then, and the old
  // file stays as it was.
  ASSERT_EQ(save_mapping_file(path("full.kbd").c_str()), 0);
  std::string before = read_text(path("full.kbd"));
  // Makes the new text differ from the old one, so that a file that was overwritten can be told
  // from one that was kept.
  ButtonMap[LAYER_NORMAL][POSITION_A] = 7;
  {
    // The full text is far longer than 64 bytes, so the write cannot finish. The limit lasts only
    // for this block and is gone before the file is read back.
    FileSizeLimit limit(64);
    EXPECT_EQ(save_mapping_file(path("full.kbd").c_str()), 1);
  }
  EXPECT_EQ(read_text(path("full.kbd")), before);
  // A device under the name is refused, not replaced.
  EXPECT_EQ(save_mapping_file("/dev/null"), 1);
  struct stat status;
  ASSERT_EQ(stat("/dev/null", &status), 0);
  // Saving by moving a new file over the name would leave a regular file here instead of the
  // character device.
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

TEST_F(MappingFileTest, DefaultMappingLivesInTheDataDirectory) {
  std::snprintf(HomeDir, sizeof HomeDir, "%s", dir_.c_str());
  ButtonMap[LAYER_NORMAL][POSITION_A] = 7;
  // Has to run before the first save, while the directory holds no default.kbd.
  EXPECT_NE(load_default_mapping(), 0);
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 7) << "a missing file changes nothing";

  ASSERT_EQ(save_default_mapping(), 0);
  EXPECT_NE(read_text(path("default.kbd")).find("A=7\n"), std::string::npos);
  reset_mapping_to_defaults();
  EXPECT_EQ(load_default_mapping(), 0);
  EXPECT_EQ(ButtonMap[LAYER_NORMAL][POSITION_A], 7);

  // A data directory whose path does not fit names nothing of ours.
  std::string long_home = dir_ + "/" + std::string(120, 'd');
  // The size given to snprintf cuts a path that is too long instead of writing past HomeDir.
  std::snprintf(HomeDir, sizeof HomeDir, "%s", long_home.c_str());
  EXPECT_EQ(save_default_mapping(), 1);
  EXPECT_NE(load_default_mapping(), 0);
}

// Codes above ASCII stand for keys without a character: 191 gives 148, the entry for F1. A number
// without a key gives -1, also for 0 and negative input, so callers can pass the result on to
// press_key_code(), which ignores it.
TEST(KeyTables, CharacterCodesFindTheirKeys) {
  const struct {
    int character;
    KeyCode code;
  } cases[] = {
      {65, 0},    {97, 26},   {48, 52},  {43, 63},  {32, 83},  {34, 111}, {61, 138},
      {92, 118},  {128, 62},  {140, 79}, {141, 88}, {163, 119}, {164, 120}, {174, 130},
      {191, 148}, {199, 156},
      // The brackets type what the calculator's keycaps say.
      {91, 86}, {93, 87}, {123, 84}, {125, 85},
      {7, -1}, {0, -1}, {127, -1}, {200, -1}, {-1, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(key_code_for_char(c.character), c.code) << c.character;
}

// Presses start from all zeros and releases from all ones, and the whole array is compared, so a
// key touched by mistake shows in both directions. Codes 26 and 0 share key 75, and only 0 adds
// key 5, SHIFT. An empty list means that KeyState must not change, which covers negative codes,
// 157 as the first one past the table, and both ends of the 32-bit range.
TEST(KeyTables, PressAndReleaseSetTheKeyAndItsModifier) {
  const struct {
    KeyCode code;
    std::vector<TiKey> keys;
  } cases[] = {
      {26, {75}},         // "a"
      {0, {75, 5}},       // "A": the letter with SHIFT
      {83, {37}},         // "SPACE"
      {125, {42, 6}},     // "TABLE": DIAMOND
      {116, {78, 7}},     // "OFF": the ON key with 2ND
      {131, {78}},        // "ON"
      {-1, {}}, {-2, {}}, {-3, {}}, {157, {}}, {1000, {}}, {INT32_MIN, {}}, {INT32_MAX, {}},
  };
  for (const auto& c : cases) {
    std::memset(KeyState, 0, sizeof KeyState);
    press_key_code(c.code);
    uint8_t expected[KEY_STATE_SIZE] = {};
    for (TiKey key : c.keys) expected[key] = 1;
    EXPECT_EQ(std::memcmp(KeyState, expected, sizeof expected), 0) << c.code;
    std::memset(KeyState, 1, sizeof KeyState);
    release_key_code(c.code);
    std::memset(expected, 1, sizeof expected);
    for (TiKey key : c.keys) expected[key] = 0;
    EXPECT_EQ(std::memcmp(KeyState, expected, sizeof expected), 0) << c.code;
  }
}

}  // namespace
