// Single-bit operations, decimal arithmetic, 16-bit multiply and divide.
#pragma once
#include "cpu/core.h"

// Handlers for bit operations, packed decimal arithmetic and 16-bit multiply and divide, as
// templates over operand kind and position. Each reads its source first, then works on the
// destination; memory operands are located once, and that one result serves both load and store.
// The decimal handlers pass carry from byte to byte through cpu.x.
enum BitOp { BIT_TST, BIT_CHG, BIT_CLR, BIT_SET };

// The bit number comes first (an immediate word or a data register), then
// the operand: a data register as 32 bits or a byte in memory.
template <int Op, int S, int SK, int SP, int DK, int DP>
void op_bit(uint32_t op) {
  // The number wraps at the operand's width: 13 means bit 13 in a register but bit 5 in a memory
  // byte.
  uint32_t number = Ea<SK, 3, SP>::read(op) & (S == 3 ? 31 : 7);
  using Dst = Ea<DK, S, DP>;
  uint32_t where = Dst::locate(op);
  uint32_t v = Dst::load(where);
  uint32_t bit = 1u << number;
  // Z reports the bit before the change; the other flags keep their values.
  flag_bytes()[FB_Z] = !(v & bit);
  if constexpr (Op == BIT_CHG) Dst::store(where, v ^ bit);
  else if constexpr (Op == BIT_CLR) Dst::store(where, v & ~bit);
  else if constexpr (Op == BIT_SET) Dst::store(where, v | bit);
}

inline uint32_t bcd_subtract(uint32_t s, uint32_t d, uint32_t& carry) {
  uint16_t x = cpu.x;
  uint16_t lo = static_cast<uint16_t>((d & 0x0F) - (s & 0x0F) - x);
  uint16_t hi = static_cast<uint16_t>((d & 0xF0) - (s & 0xF0));
  // The unsigned wrap lets one test catch a borrow: 0x42 - 0x17 gives lo 0xFFFB, corrected to a
  // low digit of 5, and hi drops from 0x30 to 0x20, making 0x25.
  if (lo >= 10) {
    lo = static_cast<uint16_t>(lo - 6);
    hi = static_cast<uint16_t>(hi - 0x10);
  }
  carry = (hi & 0x1F0) > 0x90;
  uint16_t v = static_cast<uint16_t>(hi + (lo & 0x0F));
  if (carry) v = static_cast<uint16_t>(v - 0x60);
  return v & 0xFF;
}

template <bool Subtract, int S, int SK, int SP, int DK, int DP>
void op_bcd(uint32_t op) {
  uint32_t s = Ea<SK, 1, SP>::read(op);
  using Dst = Ea<DK, 1, DP>;
  uint32_t where = Dst::locate(op);
  uint32_t d = Dst::load(where);
  uint32_t r, c;
  if constexpr (Subtract) {
    r = bcd_subtract(s, d, c);
  } else {
    uint16_t lo = static_cast<uint16_t>((d & 0x0F) + cpu.x + (s & 0x0F));
    // Adding 6 pushes the carry into the tens: 0x58 + 0x67 gives lo 0x15, v 0xC5, then 0x125, so r
    // is 0x25 with carry.
    if (lo >= 10) lo = static_cast<uint16_t>(lo + 6);
    uint16_t v = static_cast<uint16_t>(lo + (d & 0xF0) + (s & 0xF0));
    c = (v & 0x1F0) > 0x90;
    if (c) v = static_cast<uint16_t>(v + 0x60);
    r = v & 0xFF;
  }
  uint32_t v = 0;
  if (sign_of<1>(s) != sign_of<1>(d)) v = sign_of<1>(r) != sign_of<1>(d);
  // Z can only be cleared, so after a chain of bytes it tells whether the whole number is zero.
  uint32_t z = r == 0 ? flag_z() : 0;
  set_flags(sign_of<1>(r), z, v, c);
  cpu.x = static_cast<uint8_t>(c);
  Dst::store(where, r);
}

// NBCD changes only C, X and Z.
template <int S, int K, int P>
void op_nbcd(uint32_t op) {
  using Opnd = Ea<K, 1, P>;
  uint32_t where = Opnd::locate(op);
  uint32_t c;
  uint32_t r = bcd_subtract(Opnd::load(where), 0, c);
  uint32_t z = r == 0 ? flag_z() : 0;
  // set_flags takes all four flags, so N and V are handed back unchanged.
  set_flags(flag_n(), z, flag_v(), c);
  cpu.x = static_cast<uint8_t>(c);
  Opnd::store(where, r);
}

template <bool Signed, int S, int SK, int SP, int DK, int DP>
void op_mul(uint32_t op) {
  uint32_t s = Ea<SK, 2, SP>::read(op);
  uint32_t& r = loop_cpu().d[(op >> DP) & 7];
  uint32_t product;
  if constexpr (Signed)
    product = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s)) * static_cast<int16_t>(r));
  else
    product = s * (r & 0xFFFF);
  r = product;
  flags_logic<3>(product);
}

// A zero divisor changes nothing and raises nothing on this machine.
template <bool Signed, int S, int SK, int SP, int DK, int DP>
void op_div(uint32_t op) {
  uint32_t s = Ea<SK, 2, SP>::read(op);
  uint32_t& r = loop_cpu().d[(op >> DP) & 7];
  if (s == 0) return;
  uint32_t quotient, remainder;
  if constexpr (Signed) {
    int64_t dividend = static_cast<int32_t>(r);
    // In 64 bits, -2147483648 / -1 can't overflow; the range test then rejects it.
    int64_t divisor = static_cast<int16_t>(s);
    int64_t q = dividend / divisor;
    if (q < -32768 || q > 32767) {
      flag_bytes()[FB_V] = flag_bytes()[FB_N] = 1;
      return;
    }
    quotient = static_cast<uint32_t>(q);
    remainder = static_cast<uint32_t>(dividend % divisor);
  } else {
    uint32_t q = r / s;
    if (q > 0xFFFF) {
      flag_bytes()[FB_V] = flag_bytes()[FB_N] = 1;
      return;
    }
    quotient = q;
    remainder = r % s;
  }
  // Remainder on top, quotient below: -7 / 2 gives 0xFFFFFFFD.
  r = (remainder & 0xFFFF) << 16 | (quotient & 0xFFFF);
  flags_logic<2>(quotient);
}
