/*
 * Checks how a CPU clock in MHz becomes register values, and when those values are written. The
 * first tests call the pure calculation; the later ones attach two byte arrays in place of the
 * registers and look at which bytes a request changes. The current clock outlives each test, so
 * every test that moves it ends by restoring 336, which the next one starts from.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"

namespace {

TEST(ClockValues, RegistersForTheClock) {
  struct Case {
    uint32_t mhz;
    uint32_t divider, pll_field;
    uint16_t refresh;
  };
  for (Case k : {Case{224, 1, 35, 62}, Case{249, 1, 39, 62}, Case{251, 1, 39, 82}, Case{300, 2, 48, 82},
                 Case{333, 2, 53, 82}, Case{334, 2, 53, 123}, Case{336, 2, 54, 123}, Case{400, 3, 64, 123},
                 Case{432, 3, 70, 123}}) {
    ClockRegisterValues v = clock_register_values(k.mhz * 1000000);
    EXPECT_EQ(v.divider, k.divider) << k.mhz;
    EXPECT_EQ(v.control, 0x40022220u) << k.mhz;
    // For 336 the field is 54, so the expected word is 54 << 23 | 0x120 = 0x1B000120.
    EXPECT_EQ(v.pll, (k.pll_field << 23) | 0x120) << k.mhz;
    EXPECT_EQ(v.refresh, k.refresh) << k.mhz;
  }
}

TEST(ClockValues, RefreshCountsCoverTheWholeRange) {
  for (uint32_t mhz = 224; mhz <= 432; ++mhz) {
    // The steps fall where 1000 / mhz in whole numbers drops: 4 up to 250, 3 up to 333, then 2.
    uint16_t want = mhz <= 250 ? 62 : mhz <= 333 ? 82 : 123;
    EXPECT_EQ(clock_register_values(mhz * 1000000).refresh, want) << mhz;
  }
  // No division by a zero period beyond 1 GHz.
  EXPECT_EQ(clock_register_values(1000000000).refresh, 245);
  EXPECT_EQ(clock_register_values(2000000000).refresh, 255);
}

// A register block in plain memory, filled with a mark so that writes show.
struct FakeBlocks {
  alignas(4) uint8_t clock[CLOCK_BLOCK_SIZE];
  alignas(4) uint8_t memory[MEMORY_CONTROLLER_BLOCK_SIZE];

  FakeBlocks() {
    mark();
    attach_clock_registers(clock, memory);
  }
  // Detaches the arrays before they go out of scope, so that a later request cannot write into
  // dead stack memory.
  ~FakeBlocks() { attach_clock_registers(nullptr, nullptr); }
  void mark() {
    std::memset(clock, 0xEE, sizeof clock);
    std::memset(memory, 0xEE, sizeof memory);
  }
  bool untouched() const {
    for (uint8_t b : clock)
      if (b != 0xEE) return false;
    for (uint8_t b : memory)
      if (b != 0xEE) return false;
    return true;
  }
  uint32_t word(uint32_t offset) const {
    uint32_t v;
    std::memcpy(&v, clock + offset, 4);
    return v;
  }
  uint16_t half(uint32_t offset) const {
    uint16_t v;
    std::memcpy(&v, memory + offset, 2);
    return v;
  }
  // Exactly the five registers hold the values for mhz; nothing else changed.
  void expect_programmed(uint32_t mhz) const {
    ClockRegisterValues v = clock_register_values(mhz * 1000000);
    EXPECT_EQ(word(0x6C), v.divider);
    EXPECT_EQ(word(0x00), v.control);
    EXPECT_EQ(word(0x10), v.pll);
    EXPECT_EQ(half(0x8C), v.refresh);
    EXPECT_EQ(half(0x88), v.refresh);
    int changed = 0;
    for (uint8_t b : clock) changed += b != 0xEE;
    for (uint8_t b : memory) changed += b != 0xEE;
    // An upper bound of 16 bytes, not an exact count: a written byte that happens to be 0xEE looks
    // unchanged.
    EXPECT_LE(changed, 3 * 4 + 2 * 2);
  }
};

TEST(ClockControl, RequestsOutsideTheRangeOrUnchangedWriteNothing) {
  FakeBlocks blocks;
  ASSERT_EQ(current_cpu_clock(), 336);
  // One step outside either end, the clock already set, zero and a negative value.
  for (int32_t mhz : {223, 433, 336, 0, -5}) {
    request_cpu_clock(mhz);
    EXPECT_TRUE(blocks.untouched()) << mhz;
    EXPECT_EQ(current_cpu_clock(), 336);
  }
  for (int32_t mhz : {224, 432}) {
    blocks.mark();
    request_cpu_clock(mhz);
    EXPECT_EQ(current_cpu_clock(), mhz);
    blocks.expect_programmed(mhz);
    blocks.mark();
    request_cpu_clock(mhz);
    EXPECT_TRUE(blocks.untouched()) << "same clock again";
  }
  restore_clock_on_exit();
}

TEST(ClockControl, ExitRestores336OnlyWhenTheClockMoved) {
  {
    FakeBlocks blocks;
    request_cpu_clock(400);
    // Wipes out the writes for 400, so that what is checked below can only come from the restore.
    blocks.mark();
    restore_clock_on_exit();
    EXPECT_EQ(current_cpu_clock(), 336);
    blocks.expect_programmed(336);
  }
  {
    FakeBlocks blocks;
    restore_clock_on_exit();
    EXPECT_TRUE(blocks.untouched());
  }
}

TEST(ClockControl, WithoutRegistersTheValueIsOnlyRecorded) {
  attach_clock_registers(nullptr, nullptr);
  // Compared as a difference, since earlier tests may already have raised the count.
  int before = clock_programming_count();
  request_cpu_clock(300);
  EXPECT_EQ(current_cpu_clock(), 300);
  EXPECT_EQ(clock_programming_count(), before);
  restore_clock_on_exit();
  EXPECT_EQ(current_cpu_clock(), 336);
}

}  // namespace
