// The execution loop as one template: run_cpu instantiates it with a
// condition that never holds, so the exit tests compile away; the benchmark
// and the tests instantiate it with conditions of their own.
//
// An Until type provides:
//   void executed()  after every instruction (and its count step)
//   bool done()      after every iteration: leave the loop
//   bool idle()      after every idle count while stopped: leave the loop,
//                    still stopped; the next call resumes the idle loop
#pragma once
#include "cpu/core.h"

void take_interrupt(int level);

namespace cpu_loop {

// Steps counted since start-up by the tick cadence (instructions and idle
// iterations), and the idle ones alone; updated at every tick and on demand.
extern uint64_t counted_steps_at_tick;
extern uint64_t idle_steps;

inline void count_instruction() {
  if (instruction_counter >= tick_period) {
    counted_steps_at_tick += static_cast<uint64_t>(instruction_counter) + 1;
    hardware_tick();
    instruction_counter = 0;
  } else {
    ++instruction_counter;
  }
}

inline void examine_pending_irq() {
  int32_t level = PendingIrqLevel;
  SpecialFlags &= ~(SF_IRQ_CHECK | SF_IRQ_NOW);
  PendingIrqLevel = -1;
  if (level != -1 && level > cpu.int_mask) take_interrupt(level);
}

// Steps 3 to 6 of the special pass: the idle loop and the interrupt checks.
// Returns true if the caller's condition asked to leave while stopped.
template <class Until>
bool special_tail(Until& until) {
  while (SpecialFlags & SF_STOPPED) {
    count_instruction();
    ++idle_steps;
    if (SpecialFlags & (SF_IRQ_NOW | SF_IRQ_CHECK)) examine_pending_irq();
    if ((SpecialFlags & SF_STOPPED) && until.idle()) return true;
  }
  if (SpecialFlags & SF_TRACE_ARMED) {
    SpecialFlags &= ~SF_TRACE_ARMED;
    SpecialFlags |= SF_TRACE_DUE;
  }
  if (SpecialFlags & SF_IRQ_NOW) examine_pending_irq();
  if (SpecialFlags & SF_IRQ_CHECK) {
    SpecialFlags &= ~SF_IRQ_CHECK;
    SpecialFlags |= SF_IRQ_NOW;
  }
  return false;
}

template <class Until>
__attribute__((noinline)) bool special_pass(Until& until) {
  if (SpecialFlags & SF_ADDRESS_ERROR) {
    enter_exception(3);
    SpecialFlags &= ~(SF_ADDRESS_ERROR | SF_TRACE_ARMED | SF_TRACE_DUE);
  } else if (SpecialFlags & SF_TRACE_DUE) {
    enter_exception(9);
  }
  return special_tail(until);
}

// Sequential fetching ran off the buffer: translate the address again.
__attribute__((noinline)) inline void refetch() { jump_to(current_pc()); }

}  // namespace cpu_loop

// The loop keeps the tick countdown in a register: `left` instructions may
// still be counted before the next tick, that is tick_period minus
// instruction_counter. instruction_counter is brought up to date whenever
// the loop leaves the instruction path (the tick, the special pass, exit).
template <class Until>
inline void execute(Until& until) {
  using namespace cpu_loop;
  if ((SpecialFlags & SF_STOPPED) && (special_tail(until) || until.done())) return;
  int32_t left = tick_period - instruction_counter;
  for (;;) {
    if (__builtin_expect(cpu.fetch_ptr >= fetch_window.end, 0)) refetch();
    const uint8_t* p = cpu.fetch_ptr;
    uint16_t opcode = load_be16(p);
    cpu.fetch_ptr = p + 2;
    DispatchTable[opcode](opcode);
    if (__builtin_expect(--left < 0, 0)) {
      instruction_counter = tick_period;
      count_instruction();
      left = tick_period;
    }
    until.executed();
    if (__builtin_expect(SpecialFlags != 0, 0)) {
      instruction_counter = tick_period - left;
      bool leave = special_pass(until);
      left = tick_period - instruction_counter;
      if (leave) return;
    }
    if (until.done()) {
      instruction_counter = tick_period - left;
      return;
    }
  }
}

// Instructions executed since start-up (valid whenever the loop is not
// running, and inside the tick).
inline uint64_t executed_instructions() {
  return cpu_loop::counted_steps_at_tick + static_cast<uint64_t>(instruction_counter) - cpu_loop::idle_steps;
}

// Runs exactly one iteration of the loop (an instruction, its count step and
// the special pass); a stopped processor idles for one count instead.
void execute_one();
