// Data movement: MOVE and its relatives, the status-register moves, MOVEM,
// MOVEP, the address computations and the stack-frame instructions.
#pragma once
#include <bit>

#include "cpu/core.h"

template <int S, int SK, int SP, int DK, int DP>
void op_move(uint32_t op) {
  if constexpr (DK == K_DREG) {
    // Only the register's address has to live across the source's memory
    // access: one saved register instead of two.
    uint32_t& r = *data_register_ptr<Ea<SK, S, SP>::in_memory>((op >> DP) & 7);
    uint32_t v = Ea<SK, S, SP>::read(op);
    if constexpr (SK == K_QIMM8) {  // MOVEQ
      v = sign_extend<1>(v);
#if !P92_FAR_TABLES
      // The flags looked up, one store. Indexed by the value's low byte
      // (the opcode's), so that the opcode is left to the register number
      // and needs no copy.
      CondFlags = loop_records().moveq_flags[v & 0xFF];
#else
      flags_logic<S>(v);
#endif
    } else {
      flags_logic<S>(v);
    }
    set_low<S>(r, v);
    return;
  }
  uint32_t v = Ea<SK, S, SP>::read(op);
  if constexpr (SK == K_QIMM8) v = sign_extend<1>(v);  // MOVEQ
  using Dst = Ea<DK, S, DP>;
  uint32_t where = Dst::locate(op);
  flags_logic<S>(v);
  Dst::store(where, v);
}

template <int S, int SK, int SP, int DK, int DP>
void op_movea(uint32_t op) {
  uint32_t v = sign_extend<S>(Ea<SK, S, SP>::read(op));
  loop_cpu().a[Ea<DK, S, DP>::reg(op)] = v;
}

// MOVE from SR: unprivileged on this machine.
template <int S, int K, int P>
void op_move_from_sr(uint32_t op) {
  using Dst = Ea<K, 2, P>;
  uint32_t where = Dst::locate(op);
  compose_sr();
  Dst::store(where, cpu.sr);
}

// MOVE to CCR (byte) and MOVE to SR (word, privileged); both read a word.
template <int S, int K, int P>
void op_move_to_sr(uint32_t op) {
  if constexpr (S == 2) {
    if (!cpu.s) return privilege_violation();
  }
  uint32_t v = Ea<K, 2, P>::read(op);
  if constexpr (S == 1) {
    compose_sr();
    v = (cpu.sr & 0xFF00u) | (v & 0xFF);
  }
  cpu.sr = static_cast<uint16_t>(v);
  write_sr();
}

template <int P>
void op_swap(uint32_t op) {
  uint32_t& r = loop_cpu().d[(op >> P) & 7];
  r = r << 16 | r >> 16;
  flags_logic<3>(r);
}

template <int S, int K, int P>
void op_ext(uint32_t op) {
  uint32_t& r = loop_cpu().d[(op >> P) & 7];
  if constexpr (S == 2) {
    r = (r & 0xFFFF0000u) | (sign_extend<1>(r) & 0xFFFF);
  } else {
    r = sign_extend<2>(r);
  }
  flags_logic<S>(r);
}

inline uint32_t& register_n(uint32_t n) { return loop_cpu().r[n]; }

// The register that the highest set bit of a reversed MOVEM mask names
// (bit 15 is D0).
inline uint32_t register_of_top(uint32_t mask) { return static_cast<uint32_t>(std::countl_zero(mask)) - 16; }

template <int S, int K, int P>
void op_movem_to_memory(uint32_t op) {
  constexpr uint32_t step = S == 2 ? 2 : 4;
  uint32_t mask = fetch_word();
  if constexpr (K == K_APDI) {
    uint32_t r = (op >> P) & 7;
    uint32_t address = loop_cpu().a[r] - step * static_cast<uint32_t>(__builtin_popcount(mask));
    uint32_t lowered = address;
    // Registers in the order D0 ... A7 are mask bits 15 ... 0 here, taken
    // from the top set bit down; writing before An is lowered stores its old
    // value, as the chip does.
    for (uint32_t left = mask; left; left &= ~(0x8000u >> register_of_top(left))) {
      mem_write<S>(address, register_n(register_of_top(left)));
      address += step;
    }
    loop_cpu().a[r] = lowered;
  } else {
    uint32_t address;
    if constexpr (K == K_AIPI) address = loop_cpu().a[(op >> P) & 7];  // as (An): An stays
    else address = Ea<K, S, P>::locate(op);
    for (uint32_t left = mask; left; left &= left - 1) {
      mem_write<S>(address, register_n(static_cast<uint32_t>(std::countr_zero(left))));
      address += step;
    }
  }
}

template <int S, int K, int P>
void op_movem_to_registers(uint32_t op) {
  constexpr uint32_t step = S == 2 ? 2 : 4;
  uint32_t mask = fetch_word();
  uint32_t address;
  if constexpr (K == K_AIPI || K == K_APDI) address = loop_cpu().a[(op >> P) & 7];
  else address = Ea<K, S, P>::locate(op);
  for (uint32_t left = mask; left; left &= left - 1) {
    register_n(static_cast<uint32_t>(std::countr_zero(left))) = sign_extend<S>(mem_read<S>(address));
    address += step;
  }
  if constexpr (K == K_AIPI) loop_cpu().a[(op >> P) & 7] = address;
}

template <int SK, int SP, int DK, int DP>
inline uint32_t& exg_register(uint32_t op, bool first) {
  uint32_t n = first ? (op >> SP) & 7 : (op >> DP) & 7;
  int kind = first ? SK : DK;
  return kind == K_DREG ? loop_cpu().d[n] : loop_cpu().a[n];
}

template <int S, int SK, int SP, int DK, int DP>
void op_exg(uint32_t op) {
  uint32_t& x = exg_register<SK, SP, DK, DP>(op, true);
  uint32_t& y = exg_register<SK, SP, DK, DP>(op, false);
  uint32_t t = x;
  x = y;
  y = t;
}

template <int S, int SK, int SP, int DK, int DP>
void op_lea(uint32_t op) {
  uint32_t address = Ea<SK, 3, SP>::locate(op);
  loop_cpu().a[(op >> DP) & 7] = address;
}

template <int S, int K, int P>
void op_pea(uint32_t op) {
  uint32_t address = Ea<K, 3, P>::locate(op);
  cpu.a[7] -= 4;
  mem_write<3>(cpu.a[7], address);
}

template <int P>
void op_link(uint32_t op) {
  uint32_t r = (op >> P) & 7;
  uint32_t displacement = sign_extend<2>(fetch_word());
  cpu.a[7] -= 4;
  mem_write<3>(cpu.a[7], loop_cpu().a[r]);
  loop_cpu().a[r] = cpu.a[7];
  cpu.a[7] += displacement;
}

template <int P>
void op_unlk(uint32_t op) {
  uint32_t r = (op >> P) & 7;
  cpu.a[7] = loop_cpu().a[r];
  uint32_t v = mem_read<3>(cpu.a[7]);
  cpu.a[7] += 4;
  loop_cpu().a[r] = v;
}

template <bool ToUsp, int P>
void op_move_usp(uint32_t op) {
  if (!cpu.s) return privilege_violation();
  uint32_t r = (op >> P) & 7;
  if constexpr (ToUsp) cpu.other_sp = loop_cpu().a[r];
  else loop_cpu().a[r] = cpu.other_sp;
}

// MOVEP: the register's bytes, most significant first, at every other byte.
template <bool ToMemory, int S, int AP, int DP>
void op_movep(uint32_t op) {
  uint32_t address = loop_cpu().a[(op >> AP) & 7] + sign_extend<2>(fetch_word());
  uint32_t& r = loop_cpu().d[(op >> DP) & 7];
  constexpr int bytes = S == 2 ? 2 : 4;
  if constexpr (ToMemory) {
    for (int k = bytes - 1; k >= 0; --k, address += 2) write_byte(address, r >> (8 * k));
  } else {
    uint32_t v = 0;
    for (int k = 0; k < bytes; ++k, address += 2) v = v << 8 | read_byte(address);
    if constexpr (S == 2) r = (r & 0xFFFF0000u) | v;
    else r = v;
  }
}
