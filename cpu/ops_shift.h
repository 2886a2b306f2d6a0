// Shifts and rotates, on a data register by a count and on a memory word by
// one bit. The rule is one bit at a time, count times; the shifts and the
// plain rotates compute that result in closed form, the rotates through X
// step it.
#pragma once
#include "cpu/core.h"

enum ShiftOp { SH_AS, SH_LS, SH_RO, SH_ROX };

// Shifts v (S bits) count times; sets every flag. count may be 0.
template <int Op, bool Left, int S>
inline uint32_t shift_value(uint32_t v, uint32_t count) {
  constexpr uint32_t msb = MSB<S>;
  constexpr uint32_t mask = MASK<S>;
  constexpr uint32_t bits = BITS<S>;
  v &= mask;
  uint32_t c = 0, overflow = 0;
  if (count == 0) {
    if constexpr (Op == SH_ROX) c = cpu.x;
  } else if constexpr (Op == SH_ROX) {
    uint32_t x = cpu.x;
    for (uint32_t k = 0; k < count; ++k) {
      if constexpr (Left) {
        uint32_t out = (v & msb) ? 1 : 0;
        v = ((v << 1) | x) & mask;
        x = out;
      } else {
        uint32_t out = v & 1;
        v = (v >> 1) | (x ? msb : 0);
        x = out;
      }
    }
    c = x;
    cpu.x = static_cast<uint8_t>(c);
  } else if constexpr (Op == SH_RO) {
    uint32_t k = count % bits;
    if (k) v = Left ? ((v << k) | (v >> (bits - k))) & mask : ((v >> k) | (v << (bits - k))) & mask;
    c = Left ? (v & 1) : ((v & msb) ? 1 : 0);  // the bit rotated last
  } else {
    uint64_t wide = v;
    if constexpr (Left) {
      // The last bit out is bit (bits - count) of the operand.
      c = count <= bits ? (wide >> (bits - count)) & 1 : 0;
      if constexpr (Op == SH_AS) {
        // The top bit changed at some step unless the top count + 1 bits
        // of the operand are all equal.
        if (count < bits) {
          uint64_t top = wide >> (bits - 1 - count);
          overflow = top != 0 && top != (uint64_t{1} << (count + 1)) - 1;
        } else {
          overflow = v != 0;
        }
      }
      v = count < bits ? static_cast<uint32_t>(wide << count) & mask : 0;
    } else if constexpr (Op == SH_AS) {
      uint32_t sign = (v & msb) ? mask : 0;
      if (count < bits) {
        c = (v >> (count - 1)) & 1;
        v = ((v >> count) | (sign << (bits - count))) & mask;
      } else {
        c = sign & 1;
        v = sign;
      }
    } else {
      c = count <= bits ? (wide >> (count - 1)) & 1 : 0;
      v = count < bits ? v >> count : 0;
    }
    cpu.x = static_cast<uint8_t>(c);
  }
  set_flags(sign_of<S>(v), v == 0, overflow, c);
  return v;
}

template <int Op, bool Left, int S, int SK, int SP, int DK, int DP>
void op_shift(uint32_t op) {
  uint32_t count;
  if constexpr (SK == K_QUICK3) count = Ea<SK, S, SP>::locate(op);
  else count = loop_cpu().d[(op >> SP) & 7] & 63;
  uint32_t& r = loop_cpu().d[(op >> DP) & 7];
  uint32_t v = shift_value<Op, Left, S>(r, count);
  r = (r & ~MASK<S>) | v;
}

template <int Op, bool Left, int S, int K, int P>
void op_shift_memory(uint32_t op) {
  using Opnd = Ea<K, 2, P>;
  uint32_t where = Opnd::locate(op);
  Opnd::store(where, shift_value<Op, Left, 2>(Opnd::load(where), 1));
}
