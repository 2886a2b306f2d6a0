// A stopped processor that jumps over its idle counts must tick, take and
// drop interrupts exactly as one that counts them one by one.
#include <utility>
#include <vector>

#include "cpu_fixture.h"

namespace {

struct OneByOne {
  long count;
  long executed_count = 0;
  void executed() { ++executed_count; }
  bool done() { return executed_count >= count; }
  bool idle() { return false; }
};

struct Jumping : OneByOne {
  static constexpr bool idle_unwatched = true;
};

// At every tick: when it came, in instructions and idle counts.
std::vector<std::pair<uint64_t, uint64_t>> ticks;

// Every tick requests something: level 2 (below the mask, dropped), level 5
// (taken), or nothing; now and then two requests in a row.
void request_by_pattern() {
  ticks.push_back({executed_instructions(), cpu_loop::idle_steps});
  static const int levels[] = {2, 0, 5, 2, 5, 0, 0, 5};
  int level = levels[flat_tick_count % 8];
  if (level) {
    PendingIrqLevel = level;
    SpecialFlags |= SF_IRQ_CHECK;
  }
}

class IdleCounts : public CpuTest {
 protected:
  template <class Until>
  std::vector<std::pair<uint64_t, uint64_t>> run_with(long instructions) {
    SetUp();
    ticks.clear();
    cpu_loop::idle_steps = 0;
    cpu_loop::counted_steps_at_tick = 0;
    // 0x1000: a few instructions, STOP #$2300, and round again.
    poke(0x1000, {0x5280, 0x5280, 0x4E72, 0x2300, 0x60F6});  // ADDQ.L #1,D0 x2; STOP; BRA
    // The level-5 handler counts in D1 and returns.
    poke_long(4 * 29, 0x3000);
    poke(0x3000, {0x5281, 0x4E71, 0x4E73});  // ADDQ.L #1,D1; NOP; RTE
    flat_tick_hook = request_by_pattern;
    supervisor(0x2300, 0x8000);
    start_at(0x1000);
    Until until{instructions};
    // Leave and come back a few times, as the program's own runs never do
    // but the tests and tools do.
    while (until.executed_count < instructions) {
      until.count = until.executed_count + 37;
      execute(until);
    }
    EXPECT_EQ(SpecialFlags & SF_ADDRESS_ERROR, 0u);
    final_state = {cpu.d[0], cpu.d[1], current_pc(), static_cast<uint32_t>(instruction_counter)};
    return ticks;
  }
  std::vector<uint32_t> final_state;
};

TEST_F(IdleCounts, JumpingOverThemKeepsEveryTickAndInterrupt) {
  auto one_by_one = run_with<OneByOne>(2000);
  auto state_one_by_one = final_state;
  auto jumping = run_with<Jumping>(2000);
  ASSERT_GT(one_by_one.size(), 100u);
  EXPECT_EQ(jumping, one_by_one);
  EXPECT_EQ(final_state, state_one_by_one);
  // The handler ran on the level-5 requests only.
  EXPECT_GT(state_one_by_one[1], 100u);
}

}  // namespace
