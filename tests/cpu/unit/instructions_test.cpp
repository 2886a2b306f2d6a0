// Instruction forms and rules that the 68000 test vectors do not reach: this
// machine's extra forms, its zero divisor, and relative branches and fetches
// that leave the buffer holding the code.
#include "cpu_fixture.h"

namespace {

constexpr uint16_t NOP = 0x4E71;

class Instructions : public CpuTest {};

TEST_F(Instructions, DivideByZeroChangesNothing) {
  for (uint16_t divide : {uint16_t{0x80FC}, uint16_t{0x81FC}}) {  // DIVU.W / DIVS.W #0,D0
    SetUp();
    poke(0x1000, {divide, 0x0000, NOP});
    cpu.d[0] = 0x12345678;
    cpu.sr = 0x271F;
    write_sr();
    SpecialFlags = 0;
    start_at(0x1000);
    run(1);
    EXPECT_EQ(cpu.d[0], 0x12345678u);
    EXPECT_EQ(status(), 0x271F);
    EXPECT_EQ(current_pc(), 0x1004u);
    EXPECT_EQ(cpu.a[7], 0x8000u);
  }
}

// Words placed in memory before, and what a case expects after.
struct Placed {
  uint32_t address;
  std::vector<uint16_t> words;
};
struct Register {
  char kind;  // 'd' or 'a'
  int n;
  uint32_t value;
};

TEST_F(Instructions, MovemToPostincrementAndFromPredecrement) {
  // This machine takes the two forms the 68000 lacks like the indirect
  // ones, leaving the address register alone; the real predecrement store
  // writes the register's old value.
  const struct {
    const char* what;
    std::vector<uint16_t> code;
    std::vector<Register> before;
    std::vector<Placed> memory;
    std::vector<Placed> memory_after;
    std::vector<Register> after;
  } cases[] = {
      {"MOVEM.L D0/D1/A0,(A0)+",
       {0x48D8, 0x0103},
       {{'d', 0, 0x11111111}, {'d', 1, 0x22222222}, {'a', 0, 0x2000}},
       {},
       {{0x2000, {0x1111, 0x1111, 0x2222, 0x2222, 0x0000, 0x2000}}},
       {{'a', 0, 0x2000}}},
      {"MOVEM.W -(A0),D1/D2",
       {0x4CA0, 0x0006},
       {{'a', 0, 0x2000}},
       {{0x2000, {0x8000, 0x1234}}},
       {},
       {{'d', 1, 0xFFFF8000}, {'d', 2, 0x00001234}, {'a', 0, 0x2000}}},
      {"MOVEM.L D0/A0,-(A0)",
       {0x48E0, 0x8080},
       {{'d', 0, 0xCAFEF00D}, {'a', 0, 0x1800}},
       {},
       {{0x17F8, {0xCAFE, 0xF00D, 0x0000, 0x1800}}},
       {{'a', 0, 0x17F8}}},
  };
  auto reg = [](const Register& r) -> uint32_t& { return r.kind == 'd' ? cpu.d[r.n] : cpu.a[r.n]; };
  for (const auto& c : cases) {
    SetUp();
    poke(0x1000, c.code);
    for (const Register& r : c.before) reg(r) = r.value;
    for (const Placed& m : c.memory) poke(m.address, m.words);
    start_at(0x1000);
    run(1);
    for (const Placed& m : c.memory_after)
      for (size_t i = 0; i < m.words.size(); ++i)
        EXPECT_EQ(flat_peek_word(m.address + 2 * static_cast<uint32_t>(i)), m.words[i]) << c.what << " word " << i;
    for (const Register& r : c.after) EXPECT_EQ(reg(r), r.value) << c.what << " " << r.kind << r.n;
  }
}

struct TstCase {
  uint16_t opcode;
  uint32_t a0;
  uint16_t ccr;  // N Z V C after
};

class TstAddressRegister : public Instructions, public ::testing::WithParamInterface<TstCase> {};

TEST_P(TstAddressRegister, TestsTheLowWordOrAllOfIt) {
  poke(0x1000, {GetParam().opcode});
  cpu.a[0] = GetParam().a0;
  CondFlags = FLAG_V | FLAG_C;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(status() & 0x0F, GetParam().ccr);
}

INSTANTIATE_TEST_SUITE_P(Forms, TstAddressRegister,
                         ::testing::Values(TstCase{0x4A48, 0x00018000, 0x8},  // TST.W A0: N
                                           TstCase{0x4A48, 0x00010000, 0x4},  // low word 0: Z
                                           TstCase{0x4A88, 0x00010000, 0x0},  // TST.L A0
                                           TstCase{0x4A88, 0x80000000, 0x8}));

TEST_F(Instructions, ChkTrapsOutOfBoundsAndOtherwiseLeavesTheFlags) {
  const struct {
    const char* what;
    uint16_t opcode;
    Register bound;
    uint32_t d0;
    uint32_t flags;  // before
    bool traps;
    uint16_t ccr;  // after: in the pushed frame when it traps
  } cases[] = {
      {"CHK.W A1,D0 above an address register bound", 0x4189, {'a', 1, 4}, 5, FLAG_N | FLAG_Z, true, 0x4},  // N cleared, Z kept
      {"CHK.W D1,D0 at its bound", 0x4181, {'d', 1, 4}, 4, FLAG_N | FLAG_C, false, 0x9},
  };
  for (const auto& c : cases) {
    SetUp();
    poke(0x1000, {c.opcode, NOP});
    (c.bound.kind == 'd' ? cpu.d : cpu.a)[c.bound.n] = c.bound.value;
    cpu.d[0] = c.d0;
    CondFlags = c.flags;
    start_at(0x1000);
    run(1);
    if (c.traps) {
      EXPECT_EQ(current_pc(), handler(6)) << c.what;
      EXPECT_EQ(pushed_pc(), 0x1002u) << c.what;
      EXPECT_EQ(pushed_sr() & 0x0F, c.ccr) << c.what;
    } else {
      EXPECT_EQ(current_pc(), 0x1002u) << c.what;
      EXPECT_EQ(status() & 0x0F, c.ccr) << c.what;
    }
  }
}

TEST_F(Instructions, FetchesAndBranchesThatLeaveTheBufferAreTranslated) {
  // The flat bus's 16 MB wrap round; the calculator's own mirrors are in
  // tests/cpu/memory_map.
  const struct {
    const char* what;
    uint32_t start;
    std::vector<Placed> code;
    long steps;   // the last one a MOVEQ #n,D0 reached across the edge
    uint32_t pc;  // after them, with the fetch pointer there too
    uint32_t d0;
  } cases[] = {
      {"sequential fetch off the end", 0xFFFFFC, {{0xFFFFFC, {NOP, NOP}}, {0x000000, {0x7005, NOP}}}, 3, 0x000002, 5},
      {"a branch below the start", 0x000000, {{0x000000, {0x60FA}}, {0xFFFFFC, {0x7007}}}, 2, 0xFFFFFE, 7},  // BRA.B -6
      {"a branch past the end", 0xFFFFF0, {{0xFFFFF0, {0x6100, 0x0100}}, {0x0000F2, {0x7009}}}, 2, 0x0000F4, 9},  // BSR.W
  };
  for (const auto& c : cases) {
    SetUp();
    for (const Placed& m : c.code) poke(m.address, m.words);
    start_at(c.start);
    run(c.steps);
    EXPECT_EQ(cpu.d[0], c.d0) << c.what;
    EXPECT_EQ(current_pc(), c.pc) << c.what;
    EXPECT_EQ(fetch_pointer(), flat_memory + c.pc) << c.what;
  }
  // The return address of the branch to a subroutine is its own, unwrapped.
  EXPECT_EQ(peek_long(cpu.a[7]), 0xFFFFF4u);
}

TEST_F(Instructions, DbraBackwardsWithinTheBufferStaysDirect) {
  poke(0x1000, {0x5240, 0x51C9, 0xFFFC});  // loop: ADDQ.W #1,D0; DBRA D1,loop
  cpu.d[1] = 9;
  start_at(0x1000);
  run(20);
  EXPECT_EQ(cpu.d[0], 10u);
  EXPECT_EQ(cpu.d[1] & 0xFFFF, 0xFFFFu);
  EXPECT_EQ(current_pc(), 0x1006u);
  EXPECT_EQ(cpu.pc_base, 0x1000u);  // no translation on the way
}

}  // namespace
