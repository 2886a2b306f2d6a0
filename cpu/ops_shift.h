// Shifts and rotates, on a data register by a count and on a memory word by
// one bit. Carried out a bit at a time, so counts beyond the operand size
// come out right without special cases.
#pragma once
#include "cpu/core.h"

enum ShiftOp { SH_AS, SH_LS, SH_RO, SH_ROX };

// Shifts v (S bits) count times; sets every flag. count may be 0.
template <int Op, bool Left, int S>
inline uint32_t shift_value(uint32_t v, uint32_t count) {
  constexpr uint32_t msb = MSB<S>;
  constexpr uint32_t mask = MASK<S>;
  v &= mask;
  uint32_t c = 0, overflow = 0;
  uint32_t x = cpu.x;
  if (count == 0) {
    if constexpr (Op == SH_ROX) c = x;
  } else {
    uint32_t initial_msb = v & msb;
    for (uint32_t k = 0; k < count; ++k) {
      if constexpr (Left) {
        uint32_t out = (v & msb) ? 1 : 0;
        if constexpr (Op == SH_RO) v = ((v << 1) | out) & mask;
        else if constexpr (Op == SH_ROX) v = ((v << 1) | x) & mask, x = out;
        else v = (v << 1) & mask;
        c = out;
        if constexpr (Op == SH_AS) overflow |= (v & msb) ^ initial_msb;
      } else {
        uint32_t out = v & 1;
        if constexpr (Op == SH_AS) v = (v >> 1) | (v & msb);
        else if constexpr (Op == SH_LS) v >>= 1;
        else if constexpr (Op == SH_RO) v = (v >> 1) | (out ? msb : 0);
        else v = (v >> 1) | (x ? msb : 0), x = out;
        c = out;
      }
    }
    if constexpr (Op != SH_RO) cpu.x = static_cast<uint8_t>(c);
  }
  set_flags(sign_of<S>(v), v == 0, overflow ? 1 : 0, c);
  return v;
}

template <int Op, bool Left, int S, int SK, int SP, int DK, int DP>
void op_shift(uint16_t op) {
  uint32_t count;
  if constexpr (SK == K_QUICK3) count = Ea<SK, S, SP>::locate(op);
  else count = cpu.d[(op >> SP) & 7] & 63;
  uint32_t& r = cpu.d[(op >> DP) & 7];
  uint32_t v = shift_value<Op, Left, S>(r, count);
  r = (r & ~MASK<S>) | v;
}

template <int Op, bool Left, int S, int K, int P>
void op_shift_memory(uint16_t op) {
  using Opnd = Ea<K, 2, P>;
  uint32_t where = Opnd::locate(op);
  Opnd::store(where, shift_value<Op, Left, 2>(Opnd::load(where), 1));
}
