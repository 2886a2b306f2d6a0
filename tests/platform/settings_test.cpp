/*
 * Writes ti92.cfg files into a temporary folder, loads or saves them through HomeDir, and checks
 * the settings, the messages and the CPU clock. The clock code works on two byte arrays of the
 * fixture in place of hardware registers, so requests can be counted and read back. Settings,
 * HomeDir and the attached registers are global, so SetUp brings them to known defaults before
 * each test, and TearDown detaches the arrays. Loading builds on the values already present, which
 * is why tests call set_default_settings before a new file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/clock.h"
#include "app/program_start.h"
#include "platform/settings.h"
#include "machine/startup.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::snprintf(HomeDir, PATH_CAPACITY, "%s", dir.c_str());
    std::memset(clock, 0, sizeof clock);
    std::memset(memory, 0, sizeof memory);
    attach_clock_registers(clock, memory);
    restore_clock_on_exit();  // back to 336 and detached
    // restore_clock_on_exit has just let go of the arrays, so they are attached a second time;
    // otherwise the tests below would have no registers to read. applied_clock is then set to
    // match the 336 they hold.
    attach_clock_registers(clock, memory);
    settings.applied_clock = 336;
    set_default_settings();
  }
  void TearDown() override {
    // The arrays are members of the fixture and vanish with it, so the clock code must not keep
    // pointers to them.
    attach_clock_registers(nullptr, nullptr);
    std::strcpy(HomeDir, ".");
  }

  void write_file(const std::string& text) { std::ofstream(dir + "/ti92.cfg", std::ios::binary) << text; }
  std::string read_file() {
    std::ifstream in(dir + "/ti92.cfg", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  TempDir temp;
  // Initialised from temp, so it has to stay declared after it: members are built in the order of
  // declaration.
  const std::string dir = temp.str();
  alignas(4) uint8_t clock[CLOCK_BLOCK_SIZE];
  alignas(4) uint8_t memory[MEMORY_CONTROLLER_BLOCK_SIZE];
};

struct Expect {
  // The last two carry the defaults, so a row that does not concern grey levels or speed can leave
  // them out.
  int32_t reverse, mode, fps, clock, skip, grey = 1, speed = 100;
};

TEST_F(SettingsFile, ReadsKeysAsWritten) {
  struct Case {
    const char* text;
    Expect want;
  };
  // A row lists only what its text changes from the defaults 0, 3, 0, 336, 0, 1, 100. Keys match
  // in either case, and a later line wins over an earlier one unless its value is refused, as with
  // the negative speed. A clock of 999 is kept as a setting, whether or not the console can run at
  // it.
  const Case cases[] = {
      {"TI92_RENDER_MODE=1\n", {0, 1, 0, 336, 0}},
      {"ti92_render_mode=0\nti92_view_fps=1\nhhc_cpu_clock=300\nhhc_skip_max_frame=4\nhhc_reverse_analog=1\n",
       {1, 0, 1, 300, 4}},
      {" ti92_view_fps=1\nti92_view_fps =1\n", {0, 3, 0, 336, 0}},          // keys are not trimmed
      {"#ti92_view_fps=1\nti92_view_fps 1\n\n", {0, 3, 0, 336, 0}},        // comments, no "="
      {"ti92_view_fps=1\r\nhhc_skip_max_frame=2\r\n", {0, 3, 1, 336, 2}},  // CR LF lines
      {"hhc_skip_max_frame= 7x\nti92_render_mode=abc\n", {0, 0, 0, 336, 7}},  // read as atoi does
      {"ti92_render_mode=2\nunknown=5\nhhc_cpu_clock=999\n", {0, 2, 0, 999, 0}},
      {"ti92_render_mode=1=2\nti92_view_fps=1", {0, 1, 1, 336, 0}},  // first "=", no final line feed
      {"ti92_grey_levels=0\n", {0, 3, 0, 336, 0, 0}},
      {"Ti92_Grey_Levels=1\nti92_render_mode=2\n", {0, 2, 0, 336, 0, 1}},
      {"ti92_speed=400\n", {0, 3, 0, 336, 0, 1, 400}},
      {"TI92_SPEED=0\n", {0, 3, 0, 336, 0, 1, 0}},  // unlimited
      {"ti92_speed=150\nti92_speed=-5\n", {0, 3, 0, 336, 0, 1, 150}},  // a pace cannot be negative
      {"ti92_speed=100001\n", {0, 3, 0, 336, 0, 1, 100}},  // nor more than --speed takes
  };
  for (const Case& c : cases) {
    set_default_settings();
    // Turned off between two calls for the defaults, so the 1 expected for files without the key
    // shows that the defaults set it.
    settings.ti92_grey_levels = 0;
    set_default_settings();
    write_file(c.text);
    // A value other than zero, so that the 0 expected after loading must come from load_settings.
    settings.frame_skip_countdown = 5;
    ASSERT_EQ(load_settings(), 0) << c.text;
    EXPECT_EQ(settings.hhc_reverse_analog, c.want.reverse) << c.text;
    EXPECT_EQ(settings.ti92_render_mode, c.want.mode) << c.text;
    EXPECT_EQ(settings.ti92_view_fps, c.want.fps) << c.text;
    EXPECT_EQ(settings.hhc_cpu_clock, c.want.clock) << c.text;
    EXPECT_EQ(settings.hhc_skip_max_frame, c.want.skip) << c.text;
    EXPECT_EQ(settings.ti92_grey_levels, c.want.grey) << c.text;  // a file without the key: on
    EXPECT_EQ(settings.ti92_speed, c.want.speed) << c.text;
    EXPECT_EQ(settings.frame_skip_countdown, 0) << c.text;
  }
}

// A value the screen cannot use is brought to the nearest one it can, and
// said so.
TEST_F(SettingsFile, ValuesOutsideTheirRangeAreClampedWithAMessage) {
  const struct {
    const char* text;
    // The mode is held to 0 to 3 and the skip to 0 to 25. A row that gives one key expects the
    // default of the other.
    int32_t mode, skip;
  } cases[] = {
      {"ti92_render_mode=7\n", 3, 0},
      {"ti92_render_mode=-1\n", 0, 0},
      {"hhc_skip_max_frame=2147483647\n", 3, 25},
      {"hhc_skip_max_frame=-7\n", 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    set_default_settings();
    write_file(c.text);
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_settings(), 0);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(settings.ti92_render_mode, c.mode);
    EXPECT_EQ(settings.hhc_skip_max_frame, c.skip);
    EXPECT_NE(said.find("outside"), std::string::npos) << said;
  }
  // A pace out of range is passed over, keeping the one before it, and said.
  for (const char* text : {"ti92_speed=150\nti92_speed=-5\n", "ti92_speed=150\nti92_speed=100001\n"}) {
    SCOPED_TRACE(text);
    set_default_settings();
    write_file(text);
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_settings(), 0);
    std::string said = testing::internal::GetCapturedStderr();
    // Speed is not clamped like the values above: the earlier 150 stays, where clamping -5 would
    // have given the lower limit. The message names the value that remains in use.
    EXPECT_EQ(settings.ti92_speed, 150);
    EXPECT_NE(said.find("ti92_speed="), std::string::npos) << said;
    EXPECT_NE(said.find("150 is used"), std::string::npos) << said;
  }
}

TEST_F(SettingsFile, AnOverlongLineIsIgnoredWhole) {
  // Its tail past 511 characters does not take effect as a line of its own.
  write_file(std::string(511, 'x') + "ti92_view_fps=1\nhhc_skip_max_frame=4\n");
  testing::internal::CaptureStderr();
  ASSERT_EQ(load_settings(), 0);
  std::string said = testing::internal::GetCapturedStderr();
  // The first 511 characters are filler, and what follows would be a valid setting if it were read
  // as a line. The ordinary line after it must still take effect.
  EXPECT_EQ(settings.ti92_view_fps, 0);
  EXPECT_EQ(settings.hhc_skip_max_frame, 4);
  EXPECT_NE(said.find("longer than 511"), std::string::npos) << said;
  EXPECT_NE(said.find("ti92.cfg"), std::string::npos) << said;
  // A line of 511 characters that ends the file is a line like any other.
  set_default_settings();
  // The setting has 15 characters, so 496 spaces bring it to exactly 511, and no line feed
  // follows. The spaces after the number do not disturb its value.
  write_file("hhc_skip_max_frame=5\nti92_view_fps=1" + std::string(511 - 15, ' '));
  ASSERT_EQ(load_settings(), 0);
  EXPECT_EQ(settings.ti92_view_fps, 1);
  // Unless the line is a comment: then every piece of it is.
  set_default_settings();
  // Both settings start beyond the first 511 characters of their comment. The second comment has
  // 1201 characters before the setting, which puts it in the third piece, so the comment must be
  // remembered over more than one piece.
  write_file("#" + std::string(510, 'x') + "ti92_view_fps=1\n#" + std::string(1200, 'y') +
             "ti92_render_mode=1\nhhc_skip_max_frame=4\n");
  ASSERT_EQ(load_settings(), 0);
  EXPECT_EQ(settings.ti92_view_fps, 0);
  EXPECT_EQ(settings.ti92_render_mode, 3);
  EXPECT_EQ(settings.hhc_skip_max_frame, 4);
}

TEST_F(SettingsFile, TheClockIsRequestedOnceAtTheEnd) {
  write_file("hhc_cpu_clock=400\nhhc_cpu_clock=300\n");
  int before = clock_programming_count();
  ASSERT_EQ(load_settings(), 0);
  EXPECT_EQ(settings.hhc_cpu_clock, 300);
  EXPECT_EQ(settings.applied_clock, 300);
  EXPECT_EQ(current_cpu_clock(), 300);
  // Two clock lines, one change of the registers: the last value is applied after the whole file
  // is read, so the console does not pass through 400.
  EXPECT_EQ(clock_programming_count(), before + 1);

  // The same clock again asks nothing.
  ASSERT_EQ(load_settings(), 0);
  EXPECT_EQ(clock_programming_count(), before + 1);
}

TEST_F(SettingsFile, RefusedClockIsKeptAndNotAskedAgain) {
  write_file("hhc_cpu_clock=500\n");
  ASSERT_EQ(load_settings(), 0);
  EXPECT_EQ(settings.hhc_cpu_clock, 500);
  // applied_clock records what was last requested, not what the console runs at, and that is how a
  // refused value is known the next time.
  EXPECT_EQ(settings.applied_clock, 500);
  EXPECT_EQ(current_cpu_clock(), 336);

  int before = clock_programming_count();
  apply_cpu_clock(500);
  apply_cpu_clock(400);
  EXPECT_EQ(current_cpu_clock(), 400);
  // Only the 400 reaches the registers. The repeated 500 equals applied_clock and is dropped.
  EXPECT_EQ(clock_programming_count(), before + 1);
  // The defaults bring the console back to 336.
  set_default_settings();
  EXPECT_EQ(current_cpu_clock(), 336);
  EXPECT_EQ(settings.applied_clock, 336);
}

TEST_F(SettingsFile, MissingFileLeavesEverythingAlone) {
  settings.ti92_render_mode = 1;
  settings.frame_skip_countdown = 4;
  int before = clock_programming_count();
  EXPECT_EQ(load_settings(), 1);
  EXPECT_EQ(settings.ti92_render_mode, 1);
  // A successful load sets the countdown to 0, so the 4 still here shows that nothing was touched.
  EXPECT_EQ(settings.frame_skip_countdown, 4);
  EXPECT_EQ(clock_programming_count(), before);
}

TEST_F(SettingsFile, SavesTheSevenLinesInTheirOrder) {
  write_file("hhc_skip_max_frame=9\nti92_render_mode=0\nhhc_cpu_clock=300\n");
  ASSERT_EQ(load_settings(), 0);
  // The values just loaded differ from the defaults, so the text below shows that the defaults
  // replace them before saving. The test compares the file byte for byte, including order and line
  // feeds.
  set_default_settings();
  ASSERT_EQ(save_settings(), 0);
  EXPECT_EQ(read_file(),
            "hhc_reverse_analog=0\nti92_render_mode=3\nti92_view_fps=0\nhhc_cpu_clock=336\nhhc_skip_max_frame=0\n"
            "ti92_grey_levels=1\nti92_speed=100\n");

  // The values follow the order in which the fields are declared, so a new field shifts them. The
  // fifth and seventh are not among those saved. The seven that are saved all differ from their
  // defaults, so each must really come back from the file after the reset below.
  settings = {1, 2, 1, 400, 0, 25, 3, 0, 200};
  ASSERT_EQ(save_settings(), 0);
  set_default_settings();
  ASSERT_EQ(load_settings(), 0);
  EXPECT_EQ(settings.hhc_reverse_analog, 1);
  EXPECT_EQ(settings.ti92_render_mode, 2);
  EXPECT_EQ(settings.ti92_view_fps, 1);
  EXPECT_EQ(settings.hhc_cpu_clock, 400);
  EXPECT_EQ(settings.hhc_skip_max_frame, 25);
  EXPECT_EQ(settings.ti92_grey_levels, 0);
  EXPECT_EQ(settings.ti92_speed, 200);
}

TEST_F(SettingsFile, SaveFailsWhereNoFileCanBeMade) {
  std::snprintf(HomeDir, PATH_CAPACITY, "%s/missing", dir.c_str());
  EXPECT_EQ(save_settings(), 1);
  // /dev/full is not a folder, so a path leading through it cannot be opened, which is a different
  // failure from the missing folder above.
  std::snprintf(HomeDir, PATH_CAPACITY, "%s", "/dev/full/..");
  EXPECT_EQ(save_settings(), 1);
}

TEST_F(SettingsFile, AFailedSaveKeepsTheOldFile) {
  write_file("ti92_render_mode=1\n# mine\n");
  settings.ti92_render_mode = 2;
  {
    // The first line alone, "hhc_reverse_analog=0" with its line feed, takes 21 bytes, so the save
    // cannot complete within 20.
    FileSizeLimit limit(20);
    EXPECT_EQ(save_settings(), 1);
  }
  EXPECT_EQ(read_file(), "ti92_render_mode=1\n# mine\n");
  // The one entry left is ti92.cfg itself.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1)
      << "no temporary file is left behind";
}

TEST_F(SettingsFile, StartUpConfigurationUsesTheWorkingDirectory) {
  write_file("ti92_render_mode=2\n");
  std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // Differs from the default clock, so the 336 checked below must have been set during start-up.
  settings.applied_clock = 0;
  init_host_configuration();
  // The working directory belongs to the whole process, so it is put back before the checks and
  // before the temporary folder goes away.
  std::filesystem::current_path(previous);
  EXPECT_STREQ(HomeDir, ".");
  EXPECT_EQ(settings.ti92_render_mode, 2);
  EXPECT_EQ(settings.applied_clock, 336);
  EXPECT_EQ(current_cpu_clock(), 336);
}

}  // namespace
