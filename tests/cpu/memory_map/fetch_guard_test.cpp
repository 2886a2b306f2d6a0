// The processor on the calculator's own memory map: code that runs or
// branches off the end of the RAM buffer continues at the mirrored address
// instead of reading on through host memory.
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/execution.h"
#include "machine/memory.h"

namespace {

struct Steps {
  long count;
  long executed_count = 0;
  void executed() { ++executed_count; }
  bool done() { return executed_count >= count; }
  bool idle() { return true; }
};

class MemoryMapFetch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(setup_memory(256, 1048576));
    build_decoder();
  }
  void SetUp() override {
    std::memset(ram_buffer, 0, ram_size);
    cpu = CpuState{};
    SpecialFlags = 0;
    instruction_counter = 0;
    cpu.s = 1;
    cpu.int_mask = 7;
    cpu.a[7] = 0x3F000;
  }
  static void poke(uint32_t address, uint16_t word) { write_word(address, word); }
  static void run(long n) {
    Steps steps{n};
    execute(steps);
  }
};

TEST_F(MemoryMapFetch, SlackBehindEachBufferIsTheFetchGuard) {
  for (uint32_t k = 0; k < BUFFER_SLACK; ++k) {
    EXPECT_EQ(ram_buffer[ram_size + k], 0xFF);
    EXPECT_EQ(rom_buffer[rom_size + k], 0xFF);
  }
}

TEST_F(MemoryMapFetch, SequentialCodeContinuesInTheMirror) {
  poke(0x3FFFC, 0x4E71);  // NOP
  poke(0x3FFFE, 0x4E71);
  poke(0x00000, 0x7005);  // MOVEQ #5,D0, reached as 0x40000
  jump_to(0x3FFFC);
  run(3);
  EXPECT_EQ(cpu.d[0], 5u);
  EXPECT_EQ(current_pc(), 0x40002u);
  EXPECT_EQ(cpu.fetch_ptr, ram_buffer + 2);
}

TEST_F(MemoryMapFetch, TakenBranchPastTheBufferLandsInTheMirror) {
  poke(0x3FFF0, 0x6020);  // BRA.B +0x20, to 0x40012
  poke(0x00012, 0x7009);  // MOVEQ #9,D0
  jump_to(0x3FFF0);
  run(1);
  EXPECT_EQ(current_pc(), 0x40012u);
  EXPECT_EQ(cpu.fetch_ptr, ram_buffer + 0x12);
  run(1);
  EXPECT_EQ(cpu.d[0], 9u);
}

}  // namespace
