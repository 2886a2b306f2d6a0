// The processor on the calculator's own memory map: code that runs or
// branches off either end of the RAM buffer continues at the mirrored
// address instead of reading on through host memory.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "memory_map_fixture.h"

namespace {

class MemoryMapFetch : public MemoryMapTest {
 protected:
  static void poke(uint32_t address, uint16_t word) { write_word(address, word); }
};

TEST_F(MemoryMapFetch, SlackOnEitherSideOfEachBufferIsTheFetchGuard) {
  for (uint32_t k = 0; k < FETCH_GUARD; ++k) {
    EXPECT_EQ(ram_buffer[ram_size + k], 0xFF) << k;
    EXPECT_EQ(rom_buffer[rom_size + k], 0xFF) << k;
    EXPECT_EQ(ram_buffer[-1 - static_cast<long>(k)], 0xFF) << k;
    EXPECT_EQ(rom_buffer[-1 - static_cast<long>(k)], 0xFF) << k;
  }
}

TEST_F(MemoryMapFetch, CodeThatLeavesTheRamContinuesInTheMirror) {
  // The RAM's mirror at 0x40000; the flat bus's wrap round is in
  // tests/cpu/unit.
  const struct {
    const char* what;
    uint32_t start;
    std::vector<std::pair<uint32_t, uint16_t>> code;
    long steps;   // the last one a MOVEQ #n,D0 reached across the edge
    uint32_t pc;  // after them
    uint32_t d0;
  } cases[] = {
      {"sequential code", 0x3FFFC, {{0x3FFFC, 0x4E71}, {0x3FFFE, 0x4E71}, {0x00000, 0x7005}}, 3, 0x40002, 5},
      {"a taken branch", 0x3FFF0, {{0x3FFF0, 0x6020}, {0x00012, 0x7009}}, 2, 0x40014, 9},  // BRA.B +0x20
      // From the mirror's first words back below the buffer's start: the
      // last words of the RAM again, at the addresses below the mirror.
      {"a short branch below the start", 0x40004, {{0x00004, 0x6680}, {0x3FF86, 0x700B}}, 2, 0x3FF88, 11},  // BNE.B -128
      {"a short subroutine branch past the end", 0x3FFFA, {{0x3FFFA, 0x617E}, {0x0007A, 0x700D}}, 2, 0x4007C, 13},  // BSR.B +126
  };
  for (const auto& c : cases) {
    SetUp();
    for (const auto& [address, word] : c.code) poke(address, word);
    jump_to(c.start);
    run(c.steps);
    EXPECT_EQ(cpu.d[0], c.d0) << c.what;
    EXPECT_EQ(current_pc(), c.pc) << c.what;
    EXPECT_EQ(fetch_pointer(), ram_buffer + c.pc % ram_size) << c.what;
  }
}

}  // namespace
