// The execution loop: tick cadence, interrupts, STOP, trace, address errors,
// privilege and the words without a definition.
#include <string>
#include <vector>

#include "cpu_fixture.h"

namespace {

constexpr uint16_t NOP = 0x4E71;

class Execution : public CpuTest {
 protected:
  // A long run of NOPs from `at`.
  static void nops(uint32_t at, int count) {
    for (int k = 0; k < count; ++k) flat_poke_word(at + 2 * static_cast<uint32_t>(k), NOP);
  }
};

TEST_F(Execution, TickRunsAfterEvery641Instructions) {
  nops(0x1000, 3000);
  start_at(0x1000);
  run(640);
  EXPECT_EQ(flat_tick_count, 0);
  run(1);
  EXPECT_EQ(flat_tick_count, 1);
  EXPECT_EQ(instruction_counter, 0);
  run(640);
  EXPECT_EQ(flat_tick_count, 1);
  run(1);
  EXPECT_EQ(flat_tick_count, 2);
  EXPECT_EQ(current_pc(), 0x1000u + 2 * 1282);
}

// Leaving the loop right after a flag was left for the next boundary (here
// by a status-register write) keeps the count: stepped one instruction at a
// time, the tick still comes after the 641st.
TEST_F(Execution, TickCadenceHoldsWhenSteppingPastAStatusRegisterWrite) {
  nops(0x1000, 1000);
  poke(0x1000, {0x46FC, 0x2700});  // MOVE #$2700,SR
  start_at(0x1000);
  for (int k = 0; k < 640; ++k) run(1);
  EXPECT_EQ(flat_tick_count, 0);
  run(1);
  EXPECT_EQ(flat_tick_count, 1);
  EXPECT_EQ(instruction_counter, 0);
}

int requested_level;
int request_at_tick;
void request_on_tick() {
  if (flat_tick_count == request_at_tick) {
    PendingIrqLevel = requested_level;
    SpecialFlags |= SF_IRQ_CHECK;
  }
}

TEST_F(Execution, InterruptFromTheTickIsTakenAfterOneMoreInstruction) {
  nops(0x1000, 3000);
  supervisor(0x2000, 0x8000);  // mask 0
  requested_level = 3;
  request_at_tick = 1;
  flat_tick_hook = request_on_tick;
  start_at(0x1000);
  run(641);
  EXPECT_EQ(current_pc(), 0x1000u + 2 * 641);  // requested, not yet taken
  run(1);
  EXPECT_EQ(current_pc(), handler(24 + 3));
  EXPECT_EQ(pushed_pc(), 0x1000u + 2 * 642);
  EXPECT_EQ(pushed_sr(), 0x2000);
  EXPECT_EQ(cpu.int_mask, 3);
  EXPECT_EQ(PendingIrqLevel, -1);
}

struct MaskCase {
  uint16_t sr;
  int level;
  bool taken;
};

class InterruptMask : public Execution, public ::testing::WithParamInterface<MaskCase> {};

TEST_P(InterruptMask, RequestAtOrBelowTheMaskIsDropped) {
  const MaskCase& c = GetParam();
  nops(0x1000, 2000);
  supervisor(c.sr, 0x8000);
  requested_level = c.level;
  request_at_tick = 1;
  flat_tick_hook = request_on_tick;
  start_at(0x1000);
  run(642);  // requested in the 641st, taken after the 642nd
  EXPECT_EQ(PendingIrqLevel, -1);  // examined either way
  if (c.taken) {
    EXPECT_EQ(cpu.int_mask, c.level);
    EXPECT_EQ(pushed_sr() & 0x0700, c.sr & 0x0700);
    EXPECT_EQ(current_pc(), handler(24 + c.level));
  } else {
    EXPECT_EQ(cpu.int_mask, (c.sr >> 8) & 7);
    EXPECT_EQ(current_pc(), 0x1000u + 2 * 642);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, InterruptMask,
                         ::testing::Values(MaskCase{0x2700, 7, false}, MaskCase{0x2700, 1, false},
                                           MaskCase{0x2500, 5, false}, MaskCase{0x2500, 6, true},
                                           MaskCase{0x2000, 1, true}, MaskCase{0x2600, 7, true}));

// An instruction that raises a flag for the boundary has it served there,
// not at the next tick: the lowered mask lets a pending interrupt in after
// one more instruction, the trace bit traces the next instruction, STOP
// stops at once.
struct RaiseCase {
  const char* what;
  std::vector<uint16_t> program;  // at 0x1000, NOPs after it
  int pending_level;
  long run;
  int vector;  // the exception taken after `run` instructions, or -1: none
  uint32_t pc;  // where it stands with none
};

class RaisedAtTheBoundary : public Execution, public ::testing::WithParamInterface<RaiseCase> {};

TEST_P(RaisedAtTheBoundary, IsServedAfterTheNextInstruction) {
  const RaiseCase& c = GetParam();
  nops(0x1000, 2000);
  poke(0x1000, c.program);
  PendingIrqLevel = c.pending_level;
  start_at(0x1000);
  Steps steps{c.run, 10};
  execute(steps);
  EXPECT_EQ(current_pc(), c.vector >= 0 ? handler(c.vector) : c.pc) << c.what;
  EXPECT_EQ(flat_tick_count, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Flags, RaisedAtTheBoundary,
    ::testing::Values(RaiseCase{"MOVE #$2000,SR with level 3 pending", {0x46FC, 0x2000}, 3, 2, 27, 0},
                      RaiseCase{"ANDI #$F8FF,SR with level 1 pending", {0x027C, 0xF8FF}, 1, 2, 25, 0},
                      RaiseCase{"ORI #$8000,SR", {0x007C, 0x8000}, -1, 2, 9, 0},
                      RaiseCase{"STOP #$2700", {0x4E72, 0x2700}, -1, 2, -1, 0x1004u}));

TEST_F(Execution, StopIdlesWithTheTickUntilItsInterrupt) {
  supervisor(0x2700, 0x8000);
  poke(0x1000, {0x4E72, 0x2000, NOP});  // STOP #$2000
  requested_level = 1;
  request_at_tick = 3;
  flat_tick_hook = request_on_tick;
  start_at(0x1000);
  uint64_t before = executed_instructions();
  Steps steps{2, 5000};
  execute(steps);
  // STOP, then the handler's first instruction: nothing ran in between.
  EXPECT_EQ(steps.executed_count, 2);
  EXPECT_EQ(flat_tick_count, 3);
  EXPECT_EQ(pushed_pc(), 0x1004u);
  EXPECT_EQ(pushed_sr(), 0x2000);
  EXPECT_EQ(current_pc(), handler(25) + 2);
  EXPECT_EQ(cpu.stopped, 0);
  EXPECT_FALSE(SpecialFlags & SF_STOPPED);
  EXPECT_EQ(executed_instructions() - before, 2u);
  // The idle loop kept the cadence: three ticks in 3 x 641 counts.
  EXPECT_EQ(instruction_counter, 1);
}

TEST_F(Execution, StoppedProcessorLeavesTheLoopOnlyWhenAsked) {
  poke(0x1000, {0x4E72, 0x2700});  // STOP with every interrupt masked
  start_at(0x1000);
  Steps steps{10, 1300};
  execute(steps);
  EXPECT_EQ(steps.executed_count, 1);
  EXPECT_EQ(flat_tick_count, 2);
  EXPECT_TRUE(SpecialFlags & SF_STOPPED);
  EXPECT_EQ(cpu.stopped, 1);
  EXPECT_EQ(current_pc(), 0x1004u);
}

TEST_F(Execution, OddWordWriteStoresNothingAndTakesTheAddressError) {
  poke(0x1000, {0x3080, NOP});  // MOVE.W D0,(A0)
  cpu.d[0] = 0xBEEF;
  cpu.a[0] = 0x2001;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(flat_peek_word(0x2000), 0);
  EXPECT_EQ(flat_peek_word(0x2002), 0);
  EXPECT_EQ(current_pc(), handler(3));
  EXPECT_EQ(cpu.a[7], 0x8000u - 6);  // the short frame
  EXPECT_EQ(pushed_pc(), 0x1002u);
  EXPECT_EQ(pushed_sr(), 0x2708);  // N from the moved word
  EXPECT_EQ(SpecialFlags & SF_ADDRESS_ERROR, 0u);
}

TEST_F(Execution, OddStackDuringTheAddressErrorRaisesNoSecond) {
  poke(0x1000, {0x3080});
  cpu.a[0] = 0x2001;
  cpu.a[7] = 0x8001;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(current_pc(), handler(3));
  EXPECT_EQ(SpecialFlags, 0u);
}

struct TraceCase {
  const char* name;
  std::vector<uint16_t> program;
};

class Trace : public Execution, public ::testing::WithParamInterface<TraceCase> {};

TEST_P(Trace, OneInstructionRunsThenTheTraceException) {
  poke(0x1000, GetParam().program);
  poke(0x2000, {NOP, NOP});
  // RTE pops this frame: status with T and S, return to 0x2000.
  flat_poke_word(0x7FFA, 0xA000);
  poke_long(0x7FFC, 0x2000);
  cpu.a[7] = 0x7FFA;
  start_at(0x1000);
  run(1);  // RTE or MOVE to SR
  EXPECT_EQ(cpu.t, 1);
  uint32_t traced = current_pc();
  run(1);  // one instruction, then the exception at its boundary
  EXPECT_EQ(current_pc(), handler(9));
  EXPECT_EQ(pushed_pc(), traced + 2);
  EXPECT_TRUE(pushed_sr() & 0x8000);
  EXPECT_FALSE(status() & 0x8000);
  run(2);  // and no more traces
  EXPECT_EQ(current_pc(), handler(9) + 4);
}

INSTANTIATE_TEST_SUITE_P(Setters, Trace,
                         ::testing::Values(TraceCase{"rte", {0x4E73}},
                                           TraceCase{"move_to_sr", {0x46FC, 0xA700, NOP, NOP}}));

struct PrivilegedCase {
  const char* name;
  std::vector<uint16_t> program;
};

class Privilege : public Execution, public ::testing::WithParamInterface<PrivilegedCase> {};

TEST_P(Privilege, UserModeTakesVector8AtTheOpcode) {
  poke(0x1000, GetParam().program);
  supervisor(0x0000, 0x8000, 0x7000);  // user mode
  cpu.a[0] = 0x1234;
  start_at(0x1000);
  run(1);
  EXPECT_EQ(current_pc(), handler(8));
  EXPECT_EQ(pushed_pc(), 0x1000u);
  EXPECT_EQ(pushed_sr(), 0x0000);
  EXPECT_EQ(cpu.s, 1);
  EXPECT_EQ(cpu.other_sp, 0x7000u);  // USP untouched
  EXPECT_EQ(cpu.a[0], 0x1234u);
  EXPECT_EQ(cpu.a[7], 0x8000u - 6);
}

INSTANTIATE_TEST_SUITE_P(
    Instructions, Privilege,
    ::testing::Values(PrivilegedCase{"move_to_sr", {0x46FC, 0x2700}}, PrivilegedCase{"reset", {0x4E70}},
                      PrivilegedCase{"move_to_usp", {0x4E60}}, PrivilegedCase{"move_from_usp", {0x4E68}},
                      PrivilegedCase{"stop", {0x4E72, 0x2000}}, PrivilegedCase{"rte", {0x4E73}},
                      PrivilegedCase{"ori_to_sr", {0x007C, 0x0700}}, PrivilegedCase{"andi_to_sr", {0x027C, 0x0700}},
                      PrivilegedCase{"eori_to_sr", {0x0A7C, 0x0700}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Execution, MoveFromSrWorksInUserMode) {
  poke(0x1000, {0x40C0});  // MOVE SR,D0
  supervisor(0x0015, 0x8000);
  start_at(0x1000);
  run(1);
  EXPECT_EQ(cpu.d[0] & 0xFFFF, 0x0015u);
  EXPECT_EQ(current_pc(), 0x1002u);
}

TEST_F(Execution, ResetInSupervisorModeDoesNothing) {
  poke(0x1000, {0x4E70});
  start_at(0x1000);
  CpuState before = cpu;
  run(1);
  EXPECT_EQ(current_pc(), 0x1002u);
  EXPECT_EQ(std::memcmp(cpu.r, before.r, sizeof cpu.r), 0);
}

struct UndefinedCase {
  uint16_t opcode;
  int vector;          // -1: no exception
  uint32_t next_pc;    // without an exception
};

class Undefined : public Execution, public ::testing::WithParamInterface<UndefinedCase> {};

TEST_P(Undefined, WordsWithoutADefinition) {
  const UndefinedCase& c = GetParam();
  poke(0x1000, {c.opcode, 0x1234, NOP, NOP});
  start_at(0x1000);
  run(1);
  if (c.vector < 0) {
    EXPECT_EQ(current_pc(), c.next_pc);
    EXPECT_EQ(cpu.a[7], 0x8000u);
  } else {
    EXPECT_EQ(current_pc(), handler(c.vector));
    EXPECT_EQ(pushed_pc(), 0x1000u);
  }
}

INSTANTIATE_TEST_SUITE_P(Words, Undefined,
                         ::testing::Values(UndefinedCase{0xF000, -1, 0x1002}, UndefinedCase{0xF017, -1, 0x1004},
                                           UndefinedCase{0xFE17, -1, 0x1004}, UndefinedCase{0xFFFF, -1, 0x1002},
                                           UndefinedCase{0xF200, 11, 0}, UndefinedCase{0xF3FF, 11, 0},
                                           UndefinedCase{0xA000, 10, 0}, UndefinedCase{0xAFFF, 10, 0},
                                           UndefinedCase{0x4AFC, 4, 0}, UndefinedCase{0x4AC0, 4, 0},
                                           UndefinedCase{0x4E7A, 4, 0}));

TEST_F(Execution, RtdDoesNothingAndItsWordRunsNext) {
  poke(0x1000, {0x4E74, NOP, NOP});
  start_at(0x1000);
  run(2);
  EXPECT_EQ(current_pc(), 0x1004u);
  EXPECT_EQ(cpu.a[7], 0x8000u);
}

}  // namespace

namespace {

// What a debugger's hooks saw: the program counter at each boundary, and
// each exception with the stack pointer before its frame.
struct DebuggerLog {
  std::vector<uint32_t> boundaries;
  std::vector<int> vectors;
  std::vector<uint32_t> stack_at_exception;
};
DebuggerLog debugger_log;

void log_boundary() { debugger_log.boundaries.push_back(current_pc()); }
void log_exception(int vector) {
  debugger_log.vectors.push_back(vector);
  debugger_log.stack_at_exception.push_back(cpu.a[7]);
}

class DebuggerHooksTest : public Execution {
 protected:
  void SetUp() override {
    Execution::SetUp();
    debugger_log = {};
    debugger_hooks = {log_boundary, log_exception};
  }
  void TearDown() override { debugger_hooks = {}; }
};

}  // namespace

TEST_F(DebuggerHooksTest, CalledOnlyWhileTheDebuggerBitIsSet) {
  poke(0x1000, {NOP, 0x4AFC, NOP});  // NOP, ILLEGAL
  start_at(0x1000);
  run(1);
  EXPECT_TRUE(debugger_log.boundaries.empty());
  SpecialFlags |= SF_DEBUGGER;
  run(2);
  // The illegal word is reported before its frame is pushed; the boundary
  // after it is already in the handler.
  EXPECT_EQ(debugger_log.vectors, std::vector<int>{4});
  EXPECT_EQ(debugger_log.stack_at_exception, std::vector<uint32_t>{0x8000});
  EXPECT_EQ(debugger_log.boundaries, (std::vector<uint32_t>{handler(4), handler(4) + 2}));
  EXPECT_TRUE(SpecialFlags & SF_DEBUGGER);
}

TEST_F(DebuggerHooksTest, StoppedProcessorMeetsTheBoundaryAtTheInterruptHandler) {
  supervisor(0x2700, 0x8000);
  poke(0x1000, {0x4E72, 0x2000, NOP});  // STOP #$2000
  requested_level = 2;
  request_at_tick = 3;
  flat_tick_hook = request_on_tick;
  SpecialFlags |= SF_DEBUGGER;
  start_at(0x1000);
  Steps steps{1, 5000};
  execute(steps);
  // One boundary for STOP and its whole idle wait, already in the handler:
  // a debugger's step over a stopped processor ends there.
  EXPECT_EQ(debugger_log.boundaries, std::vector<uint32_t>{handler(26)});
  EXPECT_TRUE(debugger_log.vectors.empty());
}

// The fetch pointer as code beside the loop sees it: a debugger moving the
// program counter at a boundary, or stepping from there in a loop of its
// own, and a caller that keeps a value of its own where the loop may keep
// the pointer.
namespace {

uint32_t boundary_jump_target;
bool boundary_steps;
std::vector<uint32_t> boundary_pcs;

void move_or_step_at_boundary() {
  boundary_pcs.push_back(current_pc());
  if (boundary_pcs.size() != 1) return;
  if (boundary_jump_target) jump_to(boundary_jump_target);
  if (boundary_steps) execute_one();
}

class FetchPointer : public Execution {
 protected:
  void SetUp() override {
    Execution::SetUp();
    boundary_jump_target = 0;
    boundary_steps = false;
    boundary_pcs.clear();
    debugger_hooks = {move_or_step_at_boundary, nullptr};
    // NOP, then MOVEQ #1,D0 and MOVEQ #2,D1; MOVEQ #5,D0 at $2000.
    poke(0x1000, {NOP, 0x7001, 0x7202, NOP});
    poke(0x2000, {0x7005, NOP});
    start_at(0x1000);
    SpecialFlags |= SF_DEBUGGER;
  }
  void TearDown() override { debugger_hooks = {}; }
};

}  // namespace

TEST_F(FetchPointer, AJumpAtABoundaryMovesTheRunningLoop) {
  boundary_jump_target = 0x2000;
  run(2);
  EXPECT_EQ(cpu.d[0], 5u);
  EXPECT_EQ(current_pc(), 0x2002u);
  EXPECT_EQ(boundary_pcs, (std::vector<uint32_t>{0x1002, 0x2002}));
}

TEST_F(FetchPointer, AStepFromABoundaryGoesOnWhereTheLoopStands) {
  boundary_steps = true;
  run(2);
  // NOP; at its boundary the inner step runs MOVEQ #1; the outer loop then
  // runs MOVEQ #2.
  EXPECT_EQ(cpu.d[0], 1u);
  EXPECT_EQ(cpu.d[1], 2u);
  EXPECT_EQ(current_pc(), 0x1006u);
  EXPECT_EQ(boundary_pcs, (std::vector<uint32_t>{0x1002, 0x1004, 0x1006}));
}

#ifdef P92_FETCH_WHILE_RUNNING
// The loop keeps the pointer in r15 and the records' address in r14 only
// while it runs; the test framework that calls a test may keep values of
// its own there.
TEST_F(FetchPointer, TheLoopGivesTheCallersRegistersBack) {
  const uint8_t* callers = fetch_ptr;
  ProcessorRecords* callers_records = running_records;
  const uint8_t* const mark = reinterpret_cast<const uint8_t*>(uintptr_t{0x5A5A5A58});
  auto* const records_mark = reinterpret_cast<ProcessorRecords*>(uintptr_t{0x3C3C3C30});
  fetch_ptr = mark;
  running_records = records_mark;
  run(3);
  const uint8_t* after = fetch_ptr;
  ProcessorRecords* records_after = running_records;
  fetch_ptr = callers;
  running_records = callers_records;
  EXPECT_EQ(after, mark);
  EXPECT_EQ(records_after, records_mark);
  EXPECT_EQ(cpu.d[1], 2u);
  EXPECT_EQ(current_pc(), 0x1006u);
}
#endif
