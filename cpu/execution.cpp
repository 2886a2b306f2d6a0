// run_cpu, exception entry, interrupts and the handler of undefined words.
#include "cpu/execution.h"

uint32_t SpecialFlags;
int32_t PendingIrqLevel = -1;
#ifndef P92_BUDGET_IN_REGISTER
int32_t loop_budget;
#endif
int32_t held_budget = -1;
#ifdef P92_FETCH_WHILE_RUNNING
bool fetch_in_register;
#endif
int32_t instruction_counter;
int32_t tick_period = 640;
DebuggerHooks debugger_hooks;

namespace cpu_loop {
uint64_t counted_steps_at_tick;
uint64_t idle_steps;
}  // namespace cpu_loop

namespace {

void push_frame() {
  compose_sr();
  if (!cpu.s) {
    uint32_t sp = cpu.a[7];
    cpu.a[7] = cpu.other_sp;
    cpu.other_sp = sp;
    cpu.s = 1;
  }
  cpu.a[7] -= 4;
  write_long(cpu.a[7], current_pc());
  cpu.a[7] -= 2;
  write_word(cpu.a[7], cpu.sr);
}

struct Forever {
  static constexpr bool idle_unwatched = true;
  void executed() {}
  bool done() { return false; }
  bool idle() { return false; }
};

struct Once {
  void executed() {}
  bool done() { return true; }
  bool idle() { return true; }
};

}  // namespace

void debugger_at_boundary() {
  if (debugger_hooks.boundary) debugger_hooks.boundary();
}

namespace {

// Out of line, so that exception entry stays as small as without a
// debugger.
__attribute__((noinline, cold)) void debugger_before_exception(int vector) {
  if (debugger_hooks.exception) debugger_hooks.exception(vector);
}

}  // namespace

void enter_exception(int vector) {
  if (SpecialFlags & SF_DEBUGGER) debugger_before_exception(vector);
  push_frame();
  // The vector table lies in RAM: read through the bus window when it may.
  loop_jump_to(mem_read<4>(cpu.vbr + 4 * static_cast<uint32_t>(vector)));
  cpu.t = 0;
  SpecialFlags &= ~(SF_TRACE_ARMED | SF_TRACE_DUE);
}

void take_interrupt(int level) {
  push_frame();
  loop_jump_to(mem_read<4>(cpu.vbr + 4 * static_cast<uint32_t>(24 + level)));
  SpecialFlags &= ~(SF_TRACE_ARMED | SF_TRACE_DUE | SF_STOPPED);
  raise_special(SF_IRQ_CHECK);
  cpu.int_mask = level;
  cpu.t = 0;
  cpu.stopped = 0;
}

namespace {

// The opcode came from the guard before or past the code's buffer:
// translate the program counter again and run the real instruction there.
__attribute__((noinline)) void fetched_past_buffer() {
  fetch_ptr -= 2;
  loop_jump_to(running_pc());
  uint32_t opcode = fetch_word();
  DispatchTable[opcode](opcode);
}

}  // namespace

void illegal_instruction(uint32_t opcode) {
  if (reinterpret_cast<uintptr_t>(fetch_ptr) - 2 - reinterpret_cast<uintptr_t>(fetch_window.begin) >= fetch_window.size)
    return fetched_past_buffer();
  fetch_ptr -= 2;
  switch (opcode >> 12) {
    case 0xF:
      if (((opcode >> 9) & 7) == 1) {
        enter_exception(11);
      } else if ((opcode & 0x1FF) == 0x017) {
        fetch_ptr += 4;
      } else {
        fetch_ptr += 2;
      }
      break;
    case 0xA:
      enter_exception(10);
      break;
    default:
      enter_exception(4);
      break;
  }
}

void run_cpu() {
  Forever forever;
  for (;;) execute(forever);
}

void execute_one() {
  Once once;
  execute(once);
}
