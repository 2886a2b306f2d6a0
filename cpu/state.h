// Processor registers, condition flags and their saved form.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "cpu/bus.h"

struct CpuState {
  union {
    struct {
      uint32_t d[8];
      uint32_t a[8];      // a[7] is the stack pointer of the active mode
    };
    uint32_t r[16];       // D0-D7 then A0-A7: the numbering of index fields
  };
  uint32_t other_sp;      // USP in supervisor mode, SSP in user mode
  uint16_t sr;            // valid only right after compose_sr
  uint8_t t, s, x, stopped;
  int32_t int_mask;
  uint32_t pc_base;       // 24-bit address of fetch_base
  const uint8_t* fetch_ptr;  // see fetch_ptr below
  const uint8_t* fetch_base;
  uint32_t vbr, sfc, dfc;
  uint32_t cond_flags;    // CondFlags, below
};

// Host range of the buffer that fetch_base points into; fetching leaves it
// only through jump_to.
struct FetchWindow {
  const uint8_t* begin;
  const uint8_t* end;
  uintptr_t size;  // end - begin
};

// The condition flags' bits in CondFlags (below).
constexpr uint32_t FLAG_V = 0x1, FLAG_C = 0x100, FLAG_N = 0x10000, FLAG_Z = 0x1000000;

// On the console a table's address alone costs two instructions: the values
// of the tables below are computed there instead (cpu/core.h, cpu/ops_move.h).
#ifdef __mips__
#define P92_FAR_TABLES 1
#else
#define P92_FAR_TABLES 0
#endif

// The quick value 1-8 of a field at bits 9-11, by the opcode's bits 9-15.
constexpr std::array<uint8_t, 128> quick_values() {
  std::array<uint8_t, 128> t{};
  for (uint32_t i = 0; i < 128; ++i) t[i] = static_cast<uint8_t>(((i - 1) & 7) + 1);
  return t;
}

// The condition flags after MOVEQ, by the low byte of its value.
constexpr std::array<uint32_t, 256> moveq_flag_values() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) t[i] = i == 0 ? FLAG_Z : i >= 0x80 ? FLAG_N : 0;
  return t;
}

// The registers, the bus's windows and the fetch window in one object, so
// that a handler reaches all of them from one base address. The data
// registers come first: at offset 0 an indexed register that is read and
// written needs no displacement, which the compiler would otherwise add to
// the index in a separate instruction.
struct ProcessorRecords {
  CpuState state;
  BusWindow bus_windows[8];
  FetchWindow fetch;
#if !P92_FAR_TABLES
  // Beside the registers, so that a handler reaches both from one base.
  const std::array<uint8_t, 128> quick_from_top = quick_values();
  const std::array<uint32_t, 256> moveq_flags = moveq_flag_values();
#endif
};
#ifdef P92_RECORDS_IN_SMALL_DATA
extern ProcessorRecords processor_records __attribute__((section(".sbss")));
#else
extern ProcessorRecords processor_records;
#endif

inline CpuState& cpu = processor_records.state;
inline FetchWindow& fetch_window = processor_records.fetch;
inline BusWindow (&BusWindows)[8] = processor_records.bus_windows;

// The records' address while the loop runs, for the code that runs only
// there (the handlers, exception entry): on x86-64 with GCC it is kept in
// r14, under the same rule as the fetch pointer below (and given back on
// leaving with it), so that a handler that indexes the registers or the
// windows needs no instruction to form the address first, as it would in a
// position-independent program. Fields at fixed places are reached either
// way in one instruction; only the indexed ones go through loop_records
// (loop_cpu for the registers).
#ifdef P92_FETCH_WHILE_RUNNING
register ProcessorRecords* running_records asm("r14");
inline ProcessorRecords& loop_records() { return *running_records; }
#else
inline ProcessorRecords& loop_records() { return processor_records; }
#endif
inline CpuState& loop_cpu() { return loop_records().state; }

// V, C, N, Z as bytes from the lowest: one store of 0 clears all four, and
// 0xFF00FF00 selects C and Z. Kept in the processor's record, so that a
// handler reaches the flags and the registers from one base address.
inline uint32_t& CondFlags = cpu.cond_flags;

// The address of the next instruction word in host memory, as the loop and
// the handlers see it. On the console it is kept in a register that the
// whole program leaves to it (see cmake/console/flags.cmake), so that they
// neither load nor store it; cpu.fetch_ptr is then unused.
//
// On x86-64 with GCC it is kept in r15 while the loop runs, and only then:
// none of our code uses r15 for anything else (-ffixed-r15, CMakeLists.txt),
// but libraries that call our code (the test framework calling a test, the
// benchmark library) keep their own values there, so the loop gives back
// what it found on entry, and cpu.fetch_ptr holds the pointer outside it.
// Code that may run on either side (the program counter read or set by the
// machine, a debugger, the state files, the tests) goes through
// fetch_pointer and set_fetch_pointer below; the handlers, which run only
// inside the loop, use fetch_ptr.
//
// Elsewhere fetch_ptr is the field itself.
#if defined(P92_FETCH_IN_REGISTER)
register const uint8_t* fetch_ptr asm("$23");
#elif defined(P92_FETCH_WHILE_RUNNING)
register const uint8_t* fetch_ptr asm("r15");
// True while the loop runs (and r15 holds the pointer).
extern bool fetch_in_register;
#else
inline const uint8_t*& fetch_ptr = cpu.fetch_ptr;
#endif

inline const uint8_t* fetch_pointer() {
#ifdef P92_FETCH_WHILE_RUNNING
  if (!fetch_in_register) return cpu.fetch_ptr;
#endif
  return fetch_ptr;
}

inline void set_fetch_pointer(const uint8_t* p) {
#ifdef P92_FETCH_WHILE_RUNNING
  if (!fetch_in_register) {
    cpu.fetch_ptr = p;
    return;
  }
#endif
  fetch_ptr = p;
}

// Held by the loop for as long as it runs: on x86-64 with GCC it moves the
// pointer into r15 and the records' address into r14 and, on leaving, the
// pointer back to cpu.fetch_ptr, giving both registers back their caller's
// values. A loop entered from inside another (a debugger stepping from a
// boundary) finds them in place and leaves them there. Elsewhere it does
// nothing.
struct LoopRegisterScope {
#ifdef P92_FETCH_WHILE_RUNNING
  const uint8_t* callers;
  ProcessorRecords* callers_r14;
  bool outermost;
  LoopRegisterScope() : callers(fetch_ptr), callers_r14(running_records), outermost(!fetch_in_register) {
    if (outermost) {
      fetch_ptr = cpu.fetch_ptr;
      running_records = &processor_records;
      fetch_in_register = true;
    }
  }
  ~LoopRegisterScope() {
    if (outermost) {
      cpu.fetch_ptr = fetch_ptr;
      fetch_in_register = false;
      fetch_ptr = callers;
      running_records = callers_r14;
    }
  }
  LoopRegisterScope(const LoopRegisterScope&) = delete;
  LoopRegisterScope& operator=(const LoopRegisterScope&) = delete;
#endif
};

enum : uint32_t {
  SF_STOPPED = 0x002,
  SF_IRQ_CHECK = 0x008,
  SF_TRACE_ARMED = 0x040,
  SF_TRACE_DUE = 0x080,
  SF_IRQ_NOW = 0x100,
  SF_ADDRESS_ERROR = 0x800,
  // A debugger is attached and watches the boundaries; never saved.
  SF_DEBUGGER = 0x10000,
};
// 0 when nothing is pending; set through raise_special (below).
extern uint32_t SpecialFlags;
extern int32_t PendingIrqLevel;
// Instructions counted since the last tick. While the loop runs it keeps the
// count elsewhere and writes it back here before the tick, the special pass
// and any exit; during an instruction it may lag behind.
extern int32_t instruction_counter;
extern int32_t tick_period;

// x86-64 hosts get a few instructions written out by hand (cpu/core.h,
// cpu/execution.h); the portable forms are what every other host (the
// console) compiles, and POCKET92_PORTABLE_CPU selects them on x86-64 too,
// for testing.
#if defined(__x86_64__) && !defined(POCKET92_PORTABLE_CPU)
#define P92_X86_64 1
#endif

// The loop tests one thing after an instruction: its budget, the
// instructions left before the tick. Whatever sets a flag of SpecialFlags
// calls raise_special, which ends the budget after the current instruction
// and keeps what was left of it in held_budget (-1: nothing held) for the
// loop's slow path, which then looks at the flags. On the console the budget
// lives in a register the whole program leaves to it, as the fetch pointer
// does. Outside the loop neither means anything: the loop starts them
// afresh.
#ifdef P92_BUDGET_IN_REGISTER
register int32_t loop_budget asm("$22");
#else
extern int32_t loop_budget;
#endif
extern int32_t held_budget;

inline void end_budget() {
  if (held_budget < 0) {
    held_budget = loop_budget;
    loop_budget = 0;
  }
}

inline void raise_special(uint32_t flags) {
  SpecialFlags |= flags;
  end_budget();
}

// What an attached debugger is told, called only while SF_DEBUGGER is set,
// so that without one the loop pays nothing: `boundary` at the end of every
// special pass (the instruction and whatever its boundary took are done,
// an accepted interrupt included), `exception` before an exception (not an
// interrupt) pushes its frame. Either may run for any length of time and change any state, as
// the tick may.
struct DebuggerHooks {
  void (*boundary)();
  void (*exception)(int vector);
};
extern DebuggerHooks debugger_hooks;

constexpr size_t PROCESSOR_STATE_RECORD_SIZE = 104;
struct ProcessorStateRecord {
  uint8_t bytes[PROCESSOR_STATE_RECORD_SIZE];  // little-endian fields
};

void compose_sr();
void write_sr();
// The program counter, on either side of the loop.
inline uint32_t current_pc() {
  return cpu.pc_base + static_cast<uint32_t>(fetch_pointer() - cpu.fetch_base);
}
// The same for code that runs only inside the loop (the handlers).
inline uint32_t running_pc() {
  return cpu.pc_base + static_cast<uint32_t>(fetch_ptr - cpu.fetch_base);
}
void jump_to(uint32_t address);
// The same for code that runs only inside the loop (the handlers, exception
// entry), which finds the fetch pointer and the records in their registers.
void loop_jump_to(uint32_t address);

// Serialise and restore the processor for the state files.
//
// write_processor_record makes pc_base exact (jump_to(current_pc())), calls
// compose_sr, and fills the 104 bytes little-endian; the two host-pointer
// words are written as 0.
//
// read_processor_record fills d, a, other_sp, sr, t, s, x, stopped,
// int_mask, pc_base (from the program counter field), vbr, sfc and dfc, and
// nothing else: the host-pointer words are ignored, and the caller then runs
// write_sr() and jump_to(cpu.pc_base) in its own order. Flags bytes are
// taken as 0 or 1 and the mask as 0-7, so a damaged file cannot leave values
// that compose_sr could not represent.
void write_processor_record(ProcessorStateRecord& record);
void read_processor_record(const ProcessorStateRecord& record);

// Fills the dispatch table from the built-in definition table, expanded at
// build time; ends the program at once if the built-in tables disagree.
void build_decoder();
// The same table from the definitions parsed now (the tests compare them).
void build_decoder_from_definitions();
[[noreturn]] void run_cpu();
