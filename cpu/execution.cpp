// run_cpu, exception entry, interrupts and the handler of undefined words.
#include "cpu/execution.h"

uint32_t SpecialFlags;
int32_t PendingIrqLevel = -1;
int32_t instruction_counter;
int32_t tick_period = 640;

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

void enter_exception(int vector) {
  push_frame();
  jump_to(read_long(cpu.vbr + 4 * static_cast<uint32_t>(vector)));
  cpu.t = 0;
  SpecialFlags &= ~(SF_TRACE_ARMED | SF_TRACE_DUE);
}

void take_interrupt(int level) {
  push_frame();
  jump_to(read_long(cpu.vbr + 4 * static_cast<uint32_t>(24 + level)));
  SpecialFlags &= ~(SF_TRACE_ARMED | SF_TRACE_DUE | SF_STOPPED);
  SpecialFlags |= SF_IRQ_CHECK;
  cpu.int_mask = level;
  cpu.t = 0;
  cpu.stopped = 0;
}

void illegal_instruction(uint16_t opcode) {
  cpu.fetch_ptr -= 2;
  switch (opcode >> 12) {
    case 0xF:
      if (((opcode >> 9) & 7) == 1) {
        enter_exception(11);
      } else if ((opcode & 0x1FF) == 0x017) {
        cpu.fetch_ptr += 4;
      } else {
        cpu.fetch_ptr += 2;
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
