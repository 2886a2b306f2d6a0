// ti92.mem at start: the program started on a saved calculator finds it as
// it was, and refuses a damaged file or one of another RAM size by starting
// from the ROM exactly as without any file.
#include <cstring>

#include "cpu/execution.h"
#include "cpu/state.h"
#include "firmware_fixture.h"
#include "machine/io_ports.h"
#include "machine/memory.h"
#include "machine/state_files.h"

using namespace e2e;

namespace {

// Where the saved calculator's LCD block lives: RAM offset 8 * 0x0800.
constexpr uint32_t LCD_UNITS = 0x0800;

uint8_t pattern_byte(uint32_t k) { return static_cast<uint8_t>(k * 37 + (k >> 5)); }

// Saves, with this process's machine, a calculator of ram_kb whose
// processor sits on a STOP in RAM and whose LCD shows a pattern from the
// block the ports name: nothing our firmware would ever draw.
void save_stopped_calculator(const fs::path& path, int ram_kb) {
  ASSERT_TRUE(setup_memory(ram_kb, 1048576));
  // The state belongs to the ROM it was saved with: our firmware's.
  const std::string rom = read_text(BUILD / "firmware/pocket92.rom");
  ASSERT_EQ(rom.size(), 1048576u);
  std::memcpy(rom_buffer, rom.data(), rom.size());
  std::memset(ram_buffer, 0, ram_size);
  std::memset(IoRegisters, 0, IO_REGISTER_COUNT);
  const uint8_t program[] = {0x4E, 0x72, 0x27, 0x00, 0x60, 0xFA};  // stop #0x2700; bra.s to it
  std::memcpy(ram_buffer + 0x1000, program, sizeof program);
  for (uint32_t k = 0; k < 240 * 128 / 8; k++) ram_buffer[8 * LCD_UNITS + k] = pattern_byte(k);
  IoRegisters[0x10] = LCD_UNITS >> 8;
  IoRegisters[0x11] = LCD_UNITS & 0xFF;
  cpu = CpuState{};
  cpu.s = 1;
  cpu.int_mask = 7;
  cpu.a[7] = 0x3FF00;
  jump_to(0x1000);
  SpecialFlags = 0;
  ASSERT_EQ(save_machine_state(path.c_str()), 0);
}

std::vector<std::string> pattern_rows() {
  std::vector<std::string> rows;
  for (int y = 0; y < LCD_H; y++) {
    std::string row;
    for (int x = 0; x < LCD_W; x++) row += pattern_byte(y * 30 + x / 8) & (0x80 >> (x % 8)) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

class MemoryFile : public FirmwareRun {
 protected:
  // The LCD after a second of emulated time from the start.
  std::vector<std::string> start_and_look() {
    EXPECT_EQ(run("wait ticks 1600\nscreenshot scr/start.png\nquit\n", "", "--headless --emulated-time --speed 0"), 0)
        << read_text(home / "output.txt");
    return lcd("scr/start.png");
  }
};

TEST_F(MemoryFile, StartingTwiceOnASavedCalculatorFindsItAsItWas) {
  const fs::path mem = home / "ti92.mem";
  save_stopped_calculator(mem, 256);
  const std::string saved = read_text(mem);
  for (int start = 1; start <= 2; start++) {
    EXPECT_EQ(start_and_look(), pattern_rows()) << "start " << start;
    EXPECT_EQ(read_text(mem), saved) << "a run that quits must leave the file as it was";
  }
}

TEST_F(MemoryFile, RefusedFilesStartFromTheRomAsWithoutAny) {
  const std::vector<std::string> fresh = start_and_look();
  ASSERT_EQ(fresh.size(), static_cast<size_t>(LCD_H));
  ASSERT_NE(fresh, pattern_rows());

  const fs::path mem = home / "ti92.mem";
  const struct {
    const char* name;
    int ram_kb;
    void (*damage)(std::string*);
  } cases[] = {
      {"cut short", 256, [](std::string* f) { f->resize(f->size() / 2); }},
      {"a byte changed", 256, [](std::string* f) { (*f)[f->size() / 2] ^= 0x55; }},
      {"another RAM size", 128, [](std::string*) {}},
  };
  for (const auto& c : cases) {
    save_stopped_calculator(mem, c.ram_kb);
    std::string file = read_text(mem);
    c.damage(&file);
    write_text(mem, file);
    EXPECT_EQ(start_and_look(), fresh) << c.name;
    fs::remove(home / "ti92.mem.bad");  // where a refused file is set aside
  }
}

}  // namespace
