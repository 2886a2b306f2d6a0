// The status register taken apart and put together, the flag rules, and
// the shift and rotate results against the one-bit-at-a-time rule.
#include <gtest/gtest.h>

#include "cpu/core.h"
#include "cpu/ops_shift.h"
#include "tools/cpu_testbus/flat_bus.h"

namespace {

// Exercises the global processor state directly, without running instructions. SetUp clears the
// registers, CondFlags and SpecialFlags because these globals outlive a test. write_sr spreads
// cpu.sr over separate fields and compose_sr gathers it again, so ccr() composes first and then
// reads the low five bits. The shift tests work out each result a second time with stepwise and
// compare value, flags and X.
class Flags : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu = CpuState{};
    CondFlags = 0;
    SpecialFlags = 0;
  }
  static uint16_t ccr() {
    compose_sr();
    return cpu.sr & 0x1F;
  }
};

TEST_F(Flags, StatusRoundTripDropsTheUnusedBits) {
  cpu.s = 1;
  cpu.sr = 0xFFFF;
  write_sr();
  compose_sr();
  // T, S, the three mask bits and X N Z V C survive: 0x8000 + 0x2000 + 0x0700 + 0x001F = 0xA71F.
  EXPECT_EQ(cpu.sr, 0xA71F);
}

TEST_F(Flags, StatusWriteExchangesStacksOnlyWhenSChanges) {
  // cpu.s holds the mode before the write, to be compared with the S bit in cpu.sr. The first
  // write_sr leaves supervisor mode and swaps the stacks; at the second S is already 0, so a[7]
  // stays 0x7000.
  cpu.s = 1;
  cpu.a[7] = 0x8000;  // SSP
  cpu.other_sp = 0x7000;  // USP
  cpu.sr = 0x0000;
  write_sr();
  EXPECT_EQ(cpu.a[7], 0x7000u);
  EXPECT_EQ(cpu.other_sp, 0x8000u);
  write_sr();
  EXPECT_EQ(cpu.a[7], 0x7000u);
}

TEST_F(Flags, StatusWriteAsksForInterruptCheckAndFollowsTrace) {
  cpu.s = 1;
  cpu.sr = 0xA700;
  write_sr();
  EXPECT_EQ(SpecialFlags, static_cast<uint32_t>(SF_IRQ_CHECK | SF_TRACE_ARMED));
  SpecialFlags = SF_TRACE_DUE;
  compose_sr();
  cpu.sr = static_cast<uint16_t>((cpu.sr & 0x7FFF) | 0x0001);  // a CCR write with T now clear
  write_sr();
  EXPECT_EQ(SpecialFlags, static_cast<uint32_t>(SF_IRQ_CHECK));
}

TEST_F(Flags, StatusWriteBelowMaskFourAsksTheLinkPort) {
  cpu.s = 1;
  const struct {
    uint16_t sr;
    bool asks;
  } cases[] = {{0x2700, false}, {0x2400, false}, {0x2300, true}, {0x2000, true}, {0x0000, true}};
  for (const auto& c : cases) {
    // flat_link_checks keeps counting across the cases, so only the difference belongs to this
    // write. Mask 4 (0x2400) must not ask, mask 3 (0x2300) must ask once.
    int before = flat_link_checks;
    cpu.sr = c.sr;
    write_sr();
    EXPECT_EQ(flat_link_checks - before, c.asks ? 1 : 0) << std::hex << c.sr;
  }
}

// Subtraction is d - s: s = 1 and d = 0 as bytes give 0xFFFFFFFF. Results are expected
// sign-extended from the operand size, so 0x7FFF + 1 as words gives 0xFFFF8000, with N and V set
// (0x0A).
struct ArithmeticCase {
  const char* name;
  uint32_t (*operation)(uint32_t, uint32_t);
  uint32_t s, d, result;
  uint16_t ccr;  // X N Z V C
  bool x_before;
};

class Arithmetic : public Flags, public ::testing::WithParamInterface<ArithmeticCase> {};

TEST_P(Arithmetic, ResultAndFlags) {
  const ArithmeticCase& c = GetParam();
  cpu.x = c.x_before;
  EXPECT_EQ(c.operation(c.s, c.d), c.result);
  EXPECT_EQ(ccr(), c.ccr);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, Arithmetic,
    ::testing::Values(ArithmeticCase{"add_byte_wraps", flags_add<1>, 0x80, 0x80, 0, 0x17, false},
                      ArithmeticCase{"sub_byte_borrows", flags_sub<1>, 1, 0, 0xFFFFFFFF, 0x19, false},
                      ArithmeticCase{"cmp_long_equal_keeps_x", flags_cmp<3>, 5, 5, 0, 0x14, true},
                      ArithmeticCase{"add_word_overflow", flags_add<2>, 0x7FFF, 1, 0xFFFF8000, 0x0A, false},
                      ArithmeticCase{"sub_long_overflow", flags_sub<3>, 1, 0x80000000, 0x7FFFFFFF, 0x02, true},
                      ArithmeticCase{"add_ignores_high_bits", flags_add<1>, 0x1FF, 0x101, 0, 0x15, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Flags, LogicClearsVAndCAndKeepsX) {
  CondFlags = FLAG_V | FLAG_C;
  cpu.x = 1;
  // Only the low word counts: 0x8000 sets N, and with X kept that makes 0x18. The byte case below
  // sees 0x00 and gives X and Z, 0x14.
  flags_logic<2>(0x18000);
  EXPECT_EQ(ccr(), 0x18);
  flags_logic<1>(0x100);
  EXPECT_EQ(ccr(), 0x14);
}

TEST_F(Flags, ConditionsFollowTheTable) {
  // For each of the 16 N Z V C combinations, the expected truth of cc 0..15.
  for (uint32_t nzvc = 0; nzvc < 16; ++nzvc) {
    bool n = nzvc & 8, z = nzvc & 4, v = nzvc & 2, c = nzvc & 1;
    CondFlags = make_flags(n, z, v, c);
    bool expected[16] = {true,  false, !c && !z, c || z, !c,     c,          !z,               z,
                         !v,    v,     !n,       n,      n == v, n != v, !z && n == v, z || n != v};
    for (int cc = 0; cc < 16; ++cc) EXPECT_EQ(test_condition(cc), expected[cc]) << cc << " " << nzvc;
  }
}

// The rule as written: one bit at a time, count times.
template <int Op, bool Left, int S>
uint32_t stepwise(uint32_t v, uint32_t count, uint8_t& x, uint32_t& flags) {
  const uint32_t msb = MSB<S>, mask = MASK<S>;
  v &= mask;
  uint32_t c = 0, overflow = 0, initial = v & msb;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t out = Left ? (v & msb ? 1 : 0) : (v & 1);
    uint32_t in = 0;
    if (Op == SH_AS && !Left) in = v & msb;
    if (Op == SH_RO) in = out;
    // X must be read here, before this step's outgoing bit replaces it below.
    if (Op == SH_ROX) in = x;
    v = Left ? ((v << 1) & mask) | (in ? 1 : 0) : (v >> 1) | (in ? msb : 0);
    c = out;
    if (Op != SH_RO) x = static_cast<uint8_t>(out);
    // Overflow sticks once the sign has differed at any step: byte 0x40 shifted left twice goes
    // through 0x80 to 0x00, back at its first sign but with V set.
    if (Op == SH_AS && Left && (v & msb) != initial) overflow = 1;
  }
  // With no step taken C is clear, except that ROX copies X into it; X itself stays as it was.
  if (count == 0) c = Op == SH_ROX ? x : 0;
  flags = make_flags(sign_of<S>(v), v == 0, overflow, c);
  return v;
}

template <int Op, bool Left, int S>
void check_shift() {
  const uint32_t values[] = {0, 1, 2, 0x40, 0x80, 0xC0, 0x7F, 0xFF, 0x4000, 0x8000, 0xC000,
                             0x7FFF, 0xFFFF, 0x40000000, 0x80000000, 0xC0000000, 0x80000001,
                             0x7FFFFFFF, 0xFFFFFFFF, 0x12345678, 0xDEADBEEF, 0x00F0F00F};
  for (uint32_t v : values)
    for (uint32_t count = 0; count < 64; ++count)
      for (uint8_t x0 = 0; x0 < 2; ++x0) {
        uint8_t x = x0;
        uint32_t flags;
        uint32_t want = stepwise<Op, Left, S>(v, count, x, flags);
        cpu.x = x0;
        // Every bit starts set, so a flag that the shift leaves unwritten shows up in the
        // comparison.
        CondFlags = 0xFFFFFFFF;
        uint32_t got = shift_value<Op, Left, S>(v, count);
        ASSERT_EQ(got, want) << Op << Left << S << " v=" << std::hex << v << " count=" << std::dec << count;
        ASSERT_EQ(CondFlags, flags) << Op << Left << S << " v=" << std::hex << v << " count=" << std::dec << count;
        ASSERT_EQ(cpu.x, x) << Op << Left << S << " v=" << std::hex << v << " count=" << std::dec << count;
      }
}

template <int S>
void check_all_shifts() {
  check_shift<SH_AS, true, S>();
  check_shift<SH_AS, false, S>();
  check_shift<SH_LS, true, S>();
  check_shift<SH_LS, false, S>();
  check_shift<SH_RO, true, S>();
  check_shift<SH_RO, false, S>();
  check_shift<SH_ROX, true, S>();
  check_shift<SH_ROX, false, S>();
}

TEST_F(Flags, ShiftsMatchTheOneBitRuleForEveryCount) {
  check_all_shifts<1>();
  check_all_shifts<2>();
  check_all_shifts<3>();
}

}  // namespace
