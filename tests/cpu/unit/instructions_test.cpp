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

TEST_F(Instructions, MovemToPostincrementWritesLikeIndirect) {
  poke(0x1000, {0x48D8, 0x0103});  // MOVEM.L D0/D1/A0,(A0)+
  cpu.d[0] = 0x11111111;
  cpu.d[1] = 0x22222222;
  cpu.a[0] = 0x2000;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(peek_long(0x2000), 0x11111111u);
  EXPECT_EQ(peek_long(0x2004), 0x22222222u);
  EXPECT_EQ(peek_long(0x2008), 0x2000u);
  EXPECT_EQ(cpu.a[0], 0x2000u);
}

TEST_F(Instructions, MovemFromPredecrementReadsLikeIndirect) {
  poke(0x1000, {0x4CA0, 0x0006});  // MOVEM.W -(A0),D1/D2
  poke(0x2000, {0x8000, 0x1234});
  cpu.a[0] = 0x2000;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(cpu.d[1], 0xFFFF8000u);
  EXPECT_EQ(cpu.d[2], 0x00001234u);
  EXPECT_EQ(cpu.a[0], 0x2000u);
}

TEST_F(Instructions, MovemPredecrementStoresTheOldAddressRegister) {
  poke(0x1000, {0x48E0, 0x8080});  // MOVEM.L D0/A0,-(A0)
  cpu.d[0] = 0xCAFEF00D;
  cpu.a[0] = 0x1800;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(peek_long(0x17F8), 0xCAFEF00Du);
  EXPECT_EQ(peek_long(0x17FC), 0x1800u);
  EXPECT_EQ(cpu.a[0], 0x17F8u);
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

TEST_F(Instructions, ChkWithAnAddressRegisterBound) {
  poke(0x1000, {0x4189, NOP});  // CHK.W A1,D0
  cpu.a[1] = 4;
  cpu.d[0] = 5;
  CondFlags = FLAG_N | FLAG_Z;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(current_pc(), handler(6));
  EXPECT_EQ(pushed_pc(), 0x1002u);
  EXPECT_EQ(pushed_sr() & 0x0F, 0x4);  // N cleared, Z kept
}

TEST_F(Instructions, ChkWithinBoundsLeavesTheFlags) {
  poke(0x1000, {0x4181, NOP});  // CHK.W D1,D0
  cpu.d[1] = 4;
  cpu.d[0] = 4;
  CondFlags = FLAG_N | FLAG_C;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(current_pc(), 0x1002u);
  EXPECT_EQ(status() & 0x0F, 0x9);
}

TEST_F(Instructions, SequentialFetchRunsOffTheEndOfTheBuffer) {
  poke(0xFFFFFC, {NOP, NOP});
  poke(0x000000, {0x7005, NOP});  // MOVEQ #5,D0 at the wrapped address
  start_at(0xFFFFFC);
  run(3);
  EXPECT_EQ(cpu.d[0], 5u);
  EXPECT_EQ(current_pc(), 0x000002u);
  EXPECT_EQ(cpu.fetch_ptr, flat_memory + 2);
}

TEST_F(Instructions, TakenBranchBelowTheBufferIsTranslated) {
  poke(0x000000, {0x60FA});  // BRA.B -6: from 0x000002 to 0xFFFFFC
  poke(0xFFFFFC, {0x7007});
  start_at(0x000000);
  run(1);
  EXPECT_EQ(current_pc(), 0xFFFFFCu);
  EXPECT_EQ(cpu.fetch_ptr, flat_memory + 0xFFFFFC);
  run(1);
  EXPECT_EQ(cpu.d[0], 7u);
}

TEST_F(Instructions, TakenBranchBeyondTheBufferIsTranslated) {
  poke(0xFFFFF0, {0x6100, 0x0100});  // BSR.W to 0xFFFFF2 + 0x100
  start_at(0xFFFFF0);
  run(1);
  EXPECT_EQ(current_pc(), 0x0000F2u);
  EXPECT_EQ(cpu.fetch_ptr, flat_memory + 0xF2);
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
