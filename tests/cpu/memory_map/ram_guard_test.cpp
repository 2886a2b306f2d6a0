// A guarded block of RAM: the processor's plain accesses stop below it, so
// that every write into it is seen, and everything else reads and writes as
// before. The LCD relies on it to skip comparing a display nobody wrote.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/core.h"
#include "machine/lcd.h"
#include "memory_map_fixture.h"

namespace {

constexpr uint32_t CODE = 0x1000;
constexpr uint32_t BLOCK = 0x1910;  // where our firmware keeps its display
constexpr uint32_t BLOCK_BYTES = 3840;

// MOVE D1,(A0) and MOVE (A0),D0 by size.
constexpr uint16_t WRITE_LONG = 0x2081, WRITE_WORD = 0x3081, WRITE_BYTE = 0x1081;
constexpr uint16_t READ_LONG = 0x2010;

constexpr int NO_GRAIN = -1;

class RamGuard : public MemoryMapTest {
 protected:
  void SetUp() override {
    MemoryMapTest::SetUp();
    end_ram_guard();
    clear_marks();
  }
  void TearDown() override { end_ram_guard(); }
  static void clear_marks() {
    std::memset(ram_guard_written, 0, sizeof ram_guard_written);
    ram_guard_any_written = false;
  }
  // The grains of the block marked, in order.
  static std::vector<int> marked() {
    std::vector<int> grains;
    for (uint32_t g = 0; g < BLOCK_BYTES / RAM_GUARD_GRAIN; ++g)
      if (ram_guard_written[g]) grains.push_back(static_cast<int>(g));
    return grains;
  }
  static void run_one(uint16_t opcode, uint32_t address) { run_one_at(CODE, opcode, address); }
};

TEST_F(RamGuard, EveryProcessorWriteIntoTheBlockMarksItsGrainsAndLandsAsBefore) {
  constexpr int LAST = BLOCK_BYTES / RAM_GUARD_GRAIN - 1;
  const struct {
    const char* what;
    uint16_t opcode;
    uint32_t address;
    uint32_t size;
    std::vector<int> grains;
  } cases[] = {
      {"a byte just below", WRITE_BYTE, BLOCK - 1, 1, {}},
      {"its first byte", WRITE_BYTE, BLOCK, 1, {0}},
      {"its last byte", WRITE_BYTE, BLOCK + BLOCK_BYTES - 1, 1, {LAST}},
      {"the byte just after it", WRITE_BYTE, BLOCK + BLOCK_BYTES, 1, {}},
      {"a word just below", WRITE_WORD, BLOCK - 2, 2, {}},
      {"its last word", WRITE_WORD, BLOCK + BLOCK_BYTES - 2, 2, {LAST}},
      {"a long just below", WRITE_LONG, BLOCK - 4, 4, {}},
      {"a long reaching in from below", WRITE_LONG, BLOCK - 2, 4, {0}},
      {"a long over two grains", WRITE_LONG, BLOCK + 2 * RAM_GUARD_GRAIN - 2, 4, {1, 2}},
      {"a long reaching out at its end", WRITE_LONG, BLOCK + BLOCK_BYTES - 2, 4, {LAST}},
      {"a long in a mirror of the RAM", WRITE_LONG, 0x40000 + BLOCK + 3 * RAM_GUARD_GRAIN, 4, {3}},
      {"a long high in the RAM", WRITE_LONG, 0x3F000, 4, {}},
      {"a long low in the RAM", WRITE_LONG, 0x0800, 4, {}},
  };
  for (const auto& c : cases) {
    SetUp();
    guard_ram_block(BLOCK, BLOCK_BYTES, 1000, 1000);
    cpu.d[1] = 0x11223344;
    run_one(c.opcode, c.address);
    EXPECT_EQ(marked(), c.grains) << c.what;
    EXPECT_EQ(ram_guard_any_written, !c.grains.empty()) << c.what;
    EXPECT_TRUE(ram_guarded()) << c.what;
    uint32_t at = c.address & 0x3FFFF;
    for (uint32_t k = 0; k < c.size; ++k)
      EXPECT_EQ(ram_buffer[at + k], static_cast<uint8_t>(0x11223344u >> (8 * (c.size - 1 - k)))) << c.what << " byte " << k;
  }
}

TEST_F(RamGuard, ReadsAboveTheBlockGiveTheRamAndSpendTheGuardsCalls) {
  guard_ram_block(BLOCK, BLOCK_BYTES, 2, 4);
  guard_ram_block(BLOCK, BLOCK_BYTES, 1, 4);  // the same block: one call more
  const uint8_t bytes[] = {0xDE, 0xAD, 0xBE, 0xEF};
  std::memcpy(ram_buffer + 0x3F000, bytes, 4);
  for (int k = 0; k < 3; ++k) {
    EXPECT_TRUE(ram_guarded()) << k;
    cpu.d[0] = 0;
    run_one(READ_LONG, 0x3F000);
    EXPECT_EQ(cpu.d[0], 0xDEADBEEFu) << k;
  }
  // The third call was the last: the guard ended, and says all the block may
  // have changed; the processor serves the RAM directly again.
  EXPECT_FALSE(ram_guarded());
  EXPECT_EQ(marked().size(), BLOCK_BYTES / RAM_GUARD_GRAIN);
  EXPECT_TRUE(ram_guard_any_written);
  EXPECT_EQ(BankTable[0].even_words, ram_size / 2);
}

TEST_F(RamGuard, ADebuggerWatchAndItsEndKeepTheGuardsLimit) {
  guard_ram_block(BLOCK, BLOCK_BYTES, 1000, 1000);
  EXPECT_EQ(BankTable[0].even_words, BLOCK / 2);
  watch_memory([](uint32_t, uint32_t, bool) {});
  EXPECT_EQ(BankTable[0].even_words, 0u);
  watch_memory(nullptr);
  EXPECT_EQ(BankTable[0].even_words, BLOCK / 2);
  poke_byte(BLOCK + 5 * RAM_GUARD_GRAIN + 7, 1);
  EXPECT_EQ(marked(), std::vector<int>{5});
}

// The whole way: a stopped processor gets its display guarded at the
// snapshots, and what it then writes into the display, here a long over two
// grains in the middle, shows in the blends that follow as it would with
// every snapshot compared.
TEST_F(RamGuard, TheLcdShowsWhatTheProcessorWroteWhileItsDisplayWasGuarded) {
  setup_lcd();
  set_lcd_source(ram_buffer + BLOCK);
  SpecialFlags = SF_STOPPED;
  for (int k = 0; k < 6; ++k) lcd_refresh();
  ASSERT_TRUE(ram_guarded());

  // Bytes 1918 to 1921: the last of row 63 and the first two of row 64.
  constexpr uint32_t AT = 1918;
  static_assert(AT / RAM_GUARD_GRAIN != (AT + 3) / RAM_GUARD_GRAIN);
  SpecialFlags = 0;
  cpu.d[1] = 0x01000080;
  run_one(WRITE_LONG, BLOCK + AT);
  SpecialFlags = SF_STOPPED;
  for (int k = 0; k < 3; ++k) lcd_refresh();
  EXPECT_EQ(LcdPixels[63 * 240 + 231], 3);  // bit 0 of byte 1918
  EXPECT_EQ(LcdPixels[64 * 240 + 8], 3);    // bit 7 of byte 1921
  int lit = 0;
  for (uint8_t v : LcdPixels) lit += v != 0;
  EXPECT_EQ(lit, 2);
  SpecialFlags = 0;
}

}  // namespace
