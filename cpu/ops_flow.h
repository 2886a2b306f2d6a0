// Program control and system instructions: branches, jumps, returns,
// traps, CHK, STOP and RESET.
#pragma once
#include "cpu/core.h"

template <int CC, int S>
void op_bcc(uint32_t op) {
  if constexpr (S == 1) {
    if (condition<CC>()) short_branch(op);
  } else {
    // The displacement counts from the address of its own word, so base is taken before the fetch;
    // the word is consumed even when the condition fails.
    const uint8_t* base = fetch_ptr;
    int32_t displacement = fetch_signed_word();
    if (condition<CC>()) branch_from(base, displacement);
  }
}

template <int S>
void op_bsr(uint32_t op) {
  if constexpr (S == 1) {
    cpu.a[7] -= 4;
    mem_write<3>(cpu.a[7], running_pc());
    short_branch(op);
  } else {
    const uint8_t* base = fetch_ptr;
    int32_t displacement = static_cast<int16_t>(fetch_word());
    cpu.a[7] -= 4;
    // By now the displacement word has been fetched, so the pushed return address lies past it.
    mem_write<3>(cpu.a[7], running_pc());
    branch_from(base, displacement);
  }
}

// The counter is the register's low word, read and written as one; the
// displacement word is passed over unless the branch is taken.
template <int CC, int P>
void op_dbcc(uint32_t op) {
  const uint8_t* base = fetch_ptr;
  if (!condition<CC>()) {
    uint8_t* counter = reinterpret_cast<uint8_t*>(&loop_cpu().d[(op >> P) & 7]);
    uint16_t c;
    std::memcpy(&c, counter, 2);
    uint16_t next = static_cast<uint16_t>(c - 1);
    std::memcpy(counter, &next, 2);
    // The test is on the value before the decrement: a counter of 2 branches twice, then 0 becomes
    // 0xFFFF and falls through.
    if (c != 0) return branch_from(base, load_be16_signed(base));
  }
  fetch_ptr = base + 2;
}

template <int CC, int K, int P>
void op_scc(uint32_t op) {
  using Dst = Ea<K, 1, P>;
  uint32_t where = Dst::locate(op);
  Dst::store(where, condition<CC>() ? 0xFF : 0x00);
}

template <int K, int P>
void op_jmp(uint32_t op) {
  loop_jump_to(Ea<K, 3, P>::locate(op));
}

template <int K, int P>
void op_jsr(uint32_t op) {
  // Located before the push, because the target may depend on A7 and its extension words must be
  // consumed before running_pc() gives the return address.
  uint32_t target = Ea<K, 3, P>::locate(op);
  cpu.a[7] -= 4;
  mem_write<3>(cpu.a[7], running_pc());
  loop_jump_to(target);
}

inline void op_rts(uint32_t) {
  uint32_t pc = mem_read<3>(cpu.a[7]);
  cpu.a[7] += 4;
  loop_jump_to(pc);
}

inline void op_rtr(uint32_t) {
  // cpu.sr may be stale, so it is composed first; only its low byte is then replaced, so
  // write_sr() sees the same mode and swaps no stacks.
  compose_sr();
  uint32_t ccr = mem_read<2>(cpu.a[7]) & 0xFF;
  cpu.sr = static_cast<uint16_t>((cpu.sr & 0xFF00u) | ccr);
  cpu.a[7] += 2;
  uint32_t pc = mem_read<3>(cpu.a[7]);
  cpu.a[7] += 4;
  uint16_t sr = cpu.sr;
  loop_jump_to(pc);
  cpu.sr = sr;
  write_sr();
}

inline void op_rte(uint32_t) {
  if (!cpu.s) return privilege_violation();
  uint32_t sr = mem_read<2>(cpu.a[7]);
  uint32_t pc = mem_read<3>(cpu.a[7] + 2);
  // The six-byte frame is popped before write_sr(), which may exchange A7 for the other mode's
  // stack pointer.
  cpu.a[7] += 6;
  loop_jump_to(pc);
  cpu.sr = static_cast<uint16_t>(sr);
  write_sr();
}

// RTD is accepted and does nothing; its displacement word runs as the next
// opcode.
inline void op_rtd(uint32_t) {}
inline void op_nop(uint32_t) {}

// RESET: no effect in supervisor mode.
inline void op_reset(uint32_t) {
  if (!cpu.s) return privilege_violation();
}

inline void op_stop(uint32_t) {
  if (!cpu.s) return privilege_violation();
  cpu.sr = static_cast<uint16_t>(fetch_word());
  write_sr();
  cpu.stopped = 1;
  raise_special(SF_STOPPED);
}

template <int P>
void op_trap(uint32_t op) {
  // The low four bits of the field pick vectors 32 to 47: TRAP #3 enters 35.
  enter_exception(32 + ((op >> P) & 15));
}

inline void op_trapv(uint32_t) {
  if (flag_v()) enter_exception(7);
}

template <int S, int SK, int SP, int DK, int DP>
void op_chk(uint32_t op) {
  int32_t bound = static_cast<int16_t>(Ea<SK, 2, SP>::read(op));
  int32_t v = static_cast<int16_t>(loop_cpu().d[(op >> DP) & 7]);
  // N tells which side failed: with a bound of 10, -1 sets it, 11 clears it, and 10 passes.
  if (v < 0) {
    flag_bytes()[FB_N] = 1;
    enter_exception(6);
  } else if (v > bound) {
    flag_bytes()[FB_N] = 0;
    enter_exception(6);
  }
}
