// The execution loop as one template: run_cpu instantiates it with a
// condition that never holds, so the exit tests compile away; the benchmark
// and the tests instantiate it with conditions of their own.
//
// An Until type provides:
//   void executed()  after every instruction (before its count step)
//   bool done()      after every iteration: leave the loop
//   bool idle()      after every idle count while stopped: leave the loop,
//                    still stopped; the next call resumes the idle loop
// and may declare
//   static constexpr bool idle_unwatched = true;
// when idle() never leaves: a stopped processor then jumps over the idle
// counts up to the next tick in one step, with the same ticks at the same
// counts as one by one.
#pragma once
#include "cpu/core.h"

void take_interrupt(int level);
void debugger_at_boundary();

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

template <class Until>
concept IdleUnwatched = requires { requires Until::idle_unwatched; };

// Stopped with nothing pending: only the ticks happen, a period apart, till
// one of them leaves a request or wakes the processor. The counts are those
// of the step-by-step loop at every tick and after the last; nothing but
// this loop changes them meanwhile.
inline void sleep_through_ticks() {
  // The counter is below the period, and the period is positive: both
  // differences zero-extend.
  uint64_t idle = idle_steps + static_cast<uint32_t>(tick_period - instruction_counter);
  uint64_t counted = counted_steps_at_tick;
  for (;;) {
    int32_t period = tick_period;
    // Ticks with nothing to do but count go by at once, with their counts.
    if (int quiet = hardware_quiet_ticks()) {
      uint64_t steps = static_cast<uint64_t>(static_cast<uint32_t>(quiet)) * (static_cast<uint32_t>(period) + uint64_t{1});
      idle += steps;
      counted += steps;
      hardware_skip_ticks(quiet);
    }
    idle_steps = idle;
    counted += static_cast<uint32_t>(period) + uint64_t{1};
    counted_steps_at_tick = counted;
    instruction_counter = period;
    hardware_tick();
    ++idle;
    if ((SpecialFlags & (SF_STOPPED | SF_IRQ_NOW | SF_IRQ_CHECK)) != SF_STOPPED) break;
    idle += static_cast<uint32_t>(tick_period);
  }
  instruction_counter = 0;
  idle_steps = idle;
}

// The idle loop, out of line: most passes find the processor running.
template <class Until>
__attribute__((noinline)) bool idle_while_stopped(Until& until) {
  if constexpr (IdleUnwatched<Until>) {
    // Just stopped: the first idle step examines the check that the
    // status-register write left.
    if (SpecialFlags == (SF_STOPPED | SF_IRQ_CHECK) && instruction_counter < tick_period) {
      ++instruction_counter;
      ++idle_steps;
      examine_pending_irq();
      if ((SpecialFlags & SF_STOPPED) && until.idle()) return true;
    }
  }
  while (SpecialFlags & SF_STOPPED) {
    // Until the tick nothing can set a flag: the counts before it only add up.
    if constexpr (IdleUnwatched<Until>) {
      if (!(SpecialFlags & (SF_IRQ_NOW | SF_IRQ_CHECK)) && instruction_counter < tick_period) {
        sleep_through_ticks();
        if (SpecialFlags & (SF_IRQ_NOW | SF_IRQ_CHECK)) examine_pending_irq();
        if ((SpecialFlags & SF_STOPPED) && until.idle()) return true;
        continue;
      }
    }
    count_instruction();
    ++idle_steps;
    if (SpecialFlags & (SF_IRQ_NOW | SF_IRQ_CHECK)) examine_pending_irq();
    if ((SpecialFlags & SF_STOPPED) && until.idle()) return true;
  }
  return false;
}

// Steps 3 to 6 of the special pass: the idle loop and the interrupt checks.
// Returns true if the caller's condition asked to leave while stopped.
template <class Until>
inline bool special_tail_steps(Until& until) {
  // After each status-register write and interrupt: the check only moves on
  // to the next boundary, where the pending level alone is looked at (the
  // rest of the steps would find nothing to do).
  if (SpecialFlags == SF_IRQ_CHECK) {
    SpecialFlags = SF_IRQ_NOW;
    return false;
  }
  if (SpecialFlags == SF_IRQ_NOW) {
    examine_pending_irq();
    if (SpecialFlags & SF_IRQ_CHECK) {
      SpecialFlags &= ~SF_IRQ_CHECK;
      SpecialFlags |= SF_IRQ_NOW;
    }
    // A watched access of the interrupt's frame may have asked to stop.
    if (SpecialFlags & SF_DEBUGGER) debugger_at_boundary();
    return false;
  }
  if ((SpecialFlags & SF_STOPPED) && idle_while_stopped(until)) return true;
  if (SpecialFlags & SF_TRACE_ARMED) {
    SpecialFlags &= ~SF_TRACE_ARMED;
    SpecialFlags |= SF_TRACE_DUE;
  }
  if (SpecialFlags & SF_IRQ_NOW) examine_pending_irq();
  if (SpecialFlags & SF_IRQ_CHECK) {
    SpecialFlags &= ~SF_IRQ_CHECK;
    SpecialFlags |= SF_IRQ_NOW;
  }
  if (SpecialFlags & SF_DEBUGGER) debugger_at_boundary();
  return false;
}

// The same out of line, for the loop's entry: inlined there it would cost
// the loop a register.
template <class Until>
__attribute__((noinline)) bool special_tail(Until& until) {
  return special_tail_steps(until);
}

template <class Until>
__attribute__((noinline)) bool special_pass(Until& until) {
  if (SpecialFlags & SF_ADDRESS_ERROR) {
    enter_exception(3);
    SpecialFlags &= ~(SF_ADDRESS_ERROR | SF_TRACE_ARMED | SF_TRACE_DUE);
  } else if (SpecialFlags & SF_TRACE_DUE) {
    enter_exception(9);
  }
  return special_tail_steps(until);
}

}  // namespace cpu_loop

// The opcode at the fetch pointer, which stays where it is.
inline uint64_t opcode_at_fetch() {
  const uint8_t* p = fetch_ptr;
  uint64_t opcode;
#ifdef P92_X86_64
  // A zero-extending two-byte load and a rotate of the low half by eight:
  // the result is already a table index, in the first argument's register
  // so that index and argument are one.
  asm("movzwl (%1), %k0\n\trolw $8, %w0" : "=D"(opcode) : "r"(p) : "memory");
#elif defined(P92_BYTE_LOADS)
  // In a full register from the start: a 16-bit value would cost a mask.
  opcode = opaque_byte(p[0]) << 8 | p[1];
#else
  // Four bytes are loaded and the opcode taken from the top half: one load,
  // one swap, one shift. The two bytes beyond lie in the buffer or in the
  // slack behind it.
  uint32_t raw;
  std::memcpy(&raw, p, 4);
  opcode = __builtin_bswap32(raw) >> 16;
#endif
  return opcode;
}

inline void dispatch(uint64_t opcode) {
  fetch_ptr += 2;
  DispatchTable[opcode](static_cast<uint32_t>(opcode));
}

#ifdef __mips__
#define P92_DELAY_SLOTS true
#else
#define P92_DELAY_SLOTS false
#endif

// In its own register the compiler would count into another and copy.
inline void count_down_budget() {
#ifdef P92_BUDGET_IN_REGISTER
  asm("addiu $22, $22, -1" : "+r"(loop_budget));
#else
  loop_budget -= 1;
#endif
}

// The loop's budget (cpu/state.h) counts down the instructions that may
// still be counted before the next tick, that is tick_period minus
// instruction_counter, unless raise_special ended it early: then
// held_budget holds the real count. A new budget of `left`, ended at once
// if a flag waits for the next boundary:
inline void start_budget(int32_t left) {
  held_budget = -1;
  loop_budget = left;
  if (SpecialFlags) end_budget();
}

// instruction_counter is brought up to date whenever the loop leaves the
// instruction path (the tick, the special pass, exit).
template <class Until>
inline void execute(Until& until) {
  using namespace cpu_loop;
  [[maybe_unused]] LoopRegisterScope loop_registers;
  if ((SpecialFlags & SF_STOPPED) && (special_tail(until) || until.done())) return;
  start_budget(tick_period - instruction_counter);
  // Where branches have delay slots the next opcode is read before the
  // loop's test, so that its loads can fill the slot, and read again after
  // the slow path, which may move the program counter or write the code.
  constexpr bool early_fetch = P92_DELAY_SLOTS;
  uint64_t opcode = early_fetch ? opcode_at_fetch() : 0;
  for (;;) {
    if constexpr (early_fetch) dispatch(opcode);
    else dispatch(opcode_at_fetch());
    until.executed();
    if constexpr (early_fetch) opcode = opcode_at_fetch();
    count_down_budget();
    if (__builtin_expect(loop_budget < 0, 0)) {
      int32_t left = held_budget >= 0 ? held_budget - 1 : loop_budget;
      if (left < 0) {
        instruction_counter = tick_period;
        count_instruction();
        left = tick_period;
      }
      if (SpecialFlags) {
        instruction_counter = tick_period - left;
        bool leave = special_pass(until);
        left = tick_period - instruction_counter;
        if (leave) return;
      }
      // Flags raised on the way (by the tick, by the pass) were looked at
      // above; one left for the next boundary (an interrupt check after a
      // new mask) ends the new budget at once.
      start_budget(left);
      if constexpr (early_fetch) opcode = opcode_at_fetch();
    }
    if (until.done()) {
      instruction_counter = tick_period - (held_budget >= 0 ? held_budget : loop_budget);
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
