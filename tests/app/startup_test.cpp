// Start-up through the real program in a temporary data directory, and the
// two processor resets.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cpu/state.h"
#include "machine/memory.h"
#include "machine/startup.h"
#include "machine/state_files.h"
#include "tests/support/file_text.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

struct Outcome {
  int exit_code;  // 124 when the program was still running at the time limit
  std::string output;
  std::string errors;
};

class DataDirectory {
 public:
  DataDirectory() {
    fs::path data = fs::path(POCKET92_BUILD_DIR) / "data";
    if (fs::exists(data)) fs::copy(data, path_, fs::copy_options::recursive);
  }

  void write_rom(size_t size, char fill = '\0') {
    std::ofstream rom(path_ / "ti92.rom", std::ios::binary);
    std::string bytes(size, fill);
    rom.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  void write_script(const std::string& text) { std::ofstream(path_ / "run.script") << text; }

  // Runs the program in this directory for at most `seconds`, by default
  // under SDL's dummy video driver.
  Outcome run(int seconds, const std::string& environment = "SDL_VIDEODRIVER=dummy",
              const std::string& options = "") const {
    fs::path out = path_ / "stdout.txt", err = path_ / "stderr.txt";
    std::string command = "cd '" + path_.string() + "' && " + environment + " timeout " +
                          std::to_string(seconds) + " '" POCKET92_BUILD_DIR "/pocket92' " + options + " > '" +
                          out.string() + "' 2>'" + err.string() + "' < /dev/null";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
  }

  // Starts the machine and ends at once, through a script.
  Outcome start_and_quit() const {
    std::ofstream(path_ / "quit.script") << "wait ticks 32\nquit\n";
    return run(20, "SDL_VIDEODRIVER=dummy", "--headless --speed 0 --script quit.script");
  }

  const fs::path& path() const { return path_; }

 private:
  TempDir temp_;
  const fs::path path_ = temp_.path();
};

TEST(Startup, RomMustBeThereAndExactlyOneOrTwoMegabytes) {
  const struct {
    long size;  // -1: no ti92.rom
    int exit_code;
    const char* output;
  } cases[] = {
      {-1, 10, "**Error: Cant find \"./ti92.rom\"!\n"},
      {1048575, 10, "**Error: Illegal romsize. Must be 1Mb or 2Mb.\n"},
      {1048577, 10, "**Error: Illegal romsize. Must be 1Mb or 2Mb.\n"},
      {0, 10, "**Error: Illegal romsize. Must be 1Mb or 2Mb.\n"},
      // accepted: the machine starts and runs until the script quits
      {1048576, 0, ""},
      {2097152, 0, ""},
  };
  for (const auto& c : cases) {
    DataDirectory dir;
    if (c.size >= 0) dir.write_rom(static_cast<size_t>(c.size));
    dir.write_script("wait ticks 64\nquit\n");
    Outcome outcome = dir.run(60, "SDL_VIDEODRIVER=dummy", "--headless --emulated-time --speed 0 --script run.script");
    EXPECT_EQ(outcome.exit_code, c.exit_code) << c.size;
    EXPECT_EQ(outcome.errors, c.output) << c.size << " (start-up errors go to standard error)";
  }
}

// The splash's polls do not run the script: its first command comes once
// the program has started, so that the start-up's wall time counts against
// no wait and no press is lost in the splash. A "quit" run by the splash
// would end the program before it even looks for the ROM.
TEST(Startup, AScriptBeginsOnceTheProgramHasStarted) {
  for (const char* options : {"--headless --script run.script", "--headless --emulated-time --script run.script"}) {
    DataDirectory dir;
    dir.write_script("quit\n");
    Outcome outcome = dir.run(60, "SDL_VIDEODRIVER=dummy", options);
    EXPECT_EQ(outcome.exit_code, 10) << options;
    EXPECT_EQ(outcome.errors, "**Error: Cant find \"./ti92.rom\"!\n") << options;
  }
}

TEST(Startup, WithoutAnyDisplayItSaysSoAndSuggestsHeadless) {
  if (fs::exists("/dev/fb0")) GTEST_SKIP() << "this machine has a framebuffer";
  DataDirectory dir;
  dir.write_rom(1048576);
  Outcome outcome = dir.run(10, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER TERM=xterm");
  EXPECT_EQ(outcome.exit_code, 1);
  // SDL's drawing into the text terminal (caca, aalib) is never tried: it
  // would take the user's terminal over (alternate screen, title, escape
  // codes) before the refusal.
  EXPECT_EQ(outcome.output, "");
  EXPECT_EQ(outcome.errors,
            "**Error: Could not open the screen (no display: no X server, no framebuffer console).\n"
            "Without a display, start the program with --headless.\n");
  // Asked for by name, the text terminal is the user's choice.
  Outcome asked = dir.run(10, "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=no-such-driver TERM=xterm");
  EXPECT_EQ(asked.exit_code, 1);
  EXPECT_NE(asked.errors.find("**Error: Could not open the screen ("), std::string::npos) << asked.errors;
}

TEST(Startup, FifosWhereDataFilesBelongNeverBlock) {
  {
    DataDirectory dir;
    ASSERT_EQ(mkfifo((dir.path() / "ti92.rom").c_str(), 0600), 0);
    Outcome outcome = dir.run(20);
    EXPECT_EQ(outcome.exit_code, 10);
    EXPECT_EQ(outcome.errors, "**Error: Cannot read \"./ti92.rom\": it is not a regular file\n");
  }
  for (const char* name : {"ti92.mem", "ti92.cfg", "default.kbd"}) {
    DataDirectory dir;
    dir.write_rom(1048576);
    ASSERT_EQ(mkfifo((dir.path() / name).c_str(), 0600), 0);
    Outcome outcome = dir.start_and_quit();
    EXPECT_EQ(outcome.exit_code, 0) << name << ": " << outcome.errors;
    EXPECT_NE(outcome.errors.find(std::string("\"./") + name + "\" was not "), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find("not a regular file"), std::string::npos) << outcome.errors;
  }
  // A picture in its place counts as a missing one: the menu's ends
  // start-up, a skin's gives way to another skin.
  for (const char* name : {"menu.png", "graphics/default/keys3_s.png"}) {
    DataDirectory dir;
    dir.write_rom(1048576);
    fs::remove(dir.path() / name);
    ASSERT_EQ(mkfifo((dir.path() / name).c_str(), 0600), 0);
    Outcome outcome = dir.start_and_quit();
    bool skin = std::string(name).find("graphics") == 0;
    EXPECT_EQ(outcome.exit_code, skin ? 0 : 1) << name;
    EXPECT_NE((outcome.output + outcome.errors).find(fs::path(name).filename().string()), std::string::npos)
        << outcome.output << outcome.errors;
  }
}

// A state file of the machine the program builds, saved here on rom_bytes.
void save_state_for_rom(const fs::path& path, char rom_fill, uint8_t ram_fill) {
  ASSERT_TRUE(setup_memory(256, 1048576));
  std::memset(rom_buffer, rom_fill, 1048576);
  std::memset(ram_buffer, ram_fill, ram_size);
  ASSERT_EQ(save_machine_state(path.c_str()), 0);
}

TEST(Startup, ARefusedStateIsSetAsideWithAMessage) {
  DataDirectory dir;
  dir.write_rom(1048576);
  const fs::path mem = dir.path() / "ti92.mem";
  const struct {
    const char* what;
    std::string content;
    const char* reason;
  } cases[] = {
      {"damaged", "\x1f\x8b\x08 not really gzip", "damaged"},
      {"another RAM size", std::string("\x00\x00\x01\x00", 4) + std::string(100, 'x'), "RAM size"},
  };
  std::string kept[2];
  for (int round = 0; round < 2; ++round) {
    std::ofstream(mem, std::ios::binary) << cases[round].content;
    Outcome outcome = dir.start_and_quit();
    EXPECT_EQ(outcome.exit_code, 0) << outcome.errors;
    const char* aside = round == 0 ? "./ti92.mem.bad" : "./ti92.mem.bad.1";
    EXPECT_NE(outcome.errors.find(std::string("\"./ti92.mem\" was not restored: ")), std::string::npos)
        << outcome.errors;
    EXPECT_NE(outcome.errors.find(cases[round].reason), std::string::npos) << outcome.errors;
    EXPECT_NE(outcome.errors.find(std::string("kept as \"") + aside + "\""), std::string::npos) << outcome.errors;
    EXPECT_FALSE(fs::exists(mem));
    kept[round] = read_text(dir.path() / (aside + 2));
  }
  // The older one set aside is never replaced.
  EXPECT_EQ(kept[0], cases[0].content);
  EXPECT_EQ(kept[1], cases[1].content);
}

TEST(Startup, AStateOfAnotherRomIsNotRestored) {
  DataDirectory dir;
  const fs::path mem = dir.path() / "ti92.mem";
  dir.write_rom(1048576, '\x01');

  save_state_for_rom(mem, '\x01', 0x11);
  Outcome same = dir.start_and_quit();
  EXPECT_EQ(same.exit_code, 0);
  EXPECT_EQ(same.errors.find("was not restored"), std::string::npos) << same.errors;
  EXPECT_TRUE(fs::exists(mem));

  // Without a record the state restores as it always did.
  fs::remove(dir.path() / "ti92.mem.rom");
  Outcome unrecorded = dir.start_and_quit();
  EXPECT_EQ(unrecorded.errors.find("was not restored"), std::string::npos) << unrecorded.errors;
  EXPECT_TRUE(fs::exists(mem));

  save_state_for_rom(mem, '\x02', 0x22);
  std::string state = read_text(mem), record = read_text(dir.path() / "ti92.mem.rom");
  Outcome other = dir.start_and_quit();
  EXPECT_EQ(other.exit_code, 0);
  EXPECT_NE(other.errors.find("was not restored: it was saved with another ROM; it is kept as \"./ti92.mem.bad\""),
            std::string::npos)
      << other.errors;
  EXPECT_FALSE(fs::exists(mem));
  EXPECT_EQ(read_text(dir.path() / "ti92.mem.bad"), state);
  EXPECT_EQ(read_text(dir.path() / "ti92.mem.bad.rom"), record);
}

void put_long(uint8_t* p, uint32_t value) {
  p[0] = static_cast<uint8_t>(value >> 24);
  p[1] = static_cast<uint8_t>(value >> 16);
  p[2] = static_cast<uint8_t>(value >> 8);
  p[3] = static_cast<uint8_t>(value);
}

class ResetTest : public ::testing::Test {
 protected:
  void machine(uint32_t rom_bytes) {
    ASSERT_TRUE(setup_memory(256, rom_bytes));
    cpu = CpuState{};
    cpu.int_mask = 0;
    SpecialFlags = SF_STOPPED | SF_TRACE_ARMED;
    put_long(rom_buffer + 0, 0x00003FF0);  // the ROM's stack pointer
    put_long(rom_buffer + 4, 0x00212345);  // and its start address
    put_long(ram_buffer + 0, 0x00001000);
    put_long(ram_buffer + 4, 0x00200400);
  }
};

TEST_F(ResetTest, ColdResetReadsTheRomAndWarmResetTheRam) {
  machine(1048576);
  cpu.d[3] = 0x12345678;
  reset_from_rom();
  EXPECT_EQ(cpu.a[7], 0x3FF0u);
  EXPECT_EQ(current_pc(), 0x212345u);
  EXPECT_EQ(cpu.s, 1);
  EXPECT_EQ(cpu.int_mask, 7);
  EXPECT_EQ(SpecialFlags, 0u);
  EXPECT_EQ(cpu.d[3], 0x12345678u);
  // Bank 0 shows the RAM again afterwards.
  EXPECT_EQ(BankTable[0].base, ram_buffer);
  EXPECT_EQ(BankTable[0].mask, ram_size - 1);

  reset_processor();
  EXPECT_EQ(cpu.a[7], 0x1000u);
  EXPECT_EQ(current_pc(), 0x200400u);
  EXPECT_EQ(ram_buffer[3], 0x00);  // neither reset clears RAM
}

TEST_F(ResetTest, TwoMegabyteImageStartsAfterItsFirstMarkerAtOrAbove0x12000) {
  struct Case {
    const char* name;
    uint32_t marker_at;  // 0: no marker
    uint32_t expected_pc;
  };
  const Case cases[] = {
      {"no marker", 0, 0x212345},
      {"marker", 0x12008, 0x123456},
      {"marker below 0x12000", 0x11FFC, 0x212345},
      {"marker not on a 4-byte boundary", 0x12002, 0x212345},
  };
  for (const Case& c : cases) {
    machine(2097152);
    if (c.marker_at) {
      put_long(rom_buffer + c.marker_at, start_address_marker);
      put_long(rom_buffer + c.marker_at + 8, 0xFF123456);
    }
    reset_from_rom();
    EXPECT_EQ(current_pc(), c.expected_pc) << c.name;
  }
}

TEST_F(ResetTest, OneMegabyteImageIsNeverScanned) {
  machine(1048576);
  put_long(rom_buffer + 0x12000, start_address_marker);
  put_long(rom_buffer + 0x12008, 0x00234560);
  reset_from_rom();
  EXPECT_EQ(current_pc(), 0x212345u);
}

}  // namespace
