// Integer arithmetic and logic: ADD, SUB, CMP, AND, OR, EOR in all their
// forms, the address-register forms, the multi-precision forms, the
// one-operand forms and the logic operations on CCR and SR.
#pragma once
#include "cpu/core.h"

enum AluOp { ALU_OR, ALU_AND, ALU_EOR, ALU_ADD, ALU_SUB, ALU_CMP };
enum UnaryOp { UN_NEG, UN_NEGX, UN_CLR, UN_NOT, UN_TST };

template <int Op, int S>
inline uint32_t alu_apply(uint32_t s, uint32_t d) {
  if constexpr (Op == ALU_OR) {
    uint32_t r = d | s;
    flags_logic<S>(r);
    return r;
  } else if constexpr (Op == ALU_AND) {
    uint32_t r = d & s;
    flags_logic<S>(r);
    return r;
  } else if constexpr (Op == ALU_EOR) {
    uint32_t r = d ^ s;
    flags_logic<S>(r);
    return r;
  } else if constexpr (Op == ALU_ADD) {
    return flags_add<S>(s, d);
  } else if constexpr (Op == ALU_SUB) {
    return flags_sub<S>(s, d);
  } else {
    return flags_cmp<S>(s, d);
  }
}

// d <- d op s; CMP stores nothing.
template <int Op, int S, int SK, int SP, int DK, int DP>
void op_alu(uint32_t op) {
  if constexpr (DK == K_DREG) {
    uint32_t& d = *data_register_ptr<Ea<SK, S, SP>::in_memory>((op >> DP) & 7);  // see op_move
    uint32_t s = Ea<SK, S, SP>::read(op);
    uint32_t r = alu_apply<Op, S>(s, d & MASK<S>);
    if constexpr (Op != ALU_CMP) set_low<S>(d, r);
    return;
  }
  using Src = Ea<SK, S, SP>;
  using Dst = Ea<DK, S, DP>;
  uint32_t s = Src::read(op);
  uint32_t where = Dst::locate(op);
  uint32_t d = Dst::load(where);
  uint32_t r = alu_apply<Op, S>(s, d);
  if constexpr (Op != ALU_CMP) Dst::store(where, r);
}

// ADDA, SUBA, CMPA and the quick forms to An: 32 bits, word sources
// sign-extended; only CMPA touches the flags.
template <int Op, int S, int SK, int SP, int DK, int DP>
void op_alu_address(uint32_t op) {
  uint32_t s = Ea<SK, S, SP>::read(op);
  if constexpr (SK != K_QUICK3) s = sign_extend<S>(s);
  uint32_t n = Ea<DK, S, DP>::reg(op);
  if constexpr (Op == ALU_ADD) loop_cpu().a[n] += s;
  else if constexpr (Op == ALU_SUB) loop_cpu().a[n] -= s;
  else flags_cmp<3>(s, loop_cpu().a[n]);
}

// ADDX, SUBX: the extend flag joins in and Z only ever clears.
template <int Op, int S, int SK, int SP, int DK, int DP>
void op_addx(uint32_t op) {
  using Src = Ea<SK, S, SP>;
  using Dst = Ea<DK, S, DP>;
  uint32_t s = Src::read(op);
  uint32_t where = Dst::locate(op);
  uint32_t d = Dst::load(where);
  uint64_t x = cpu.x;
  uint32_t r, c, v;
  if constexpr (Op == ALU_ADD) {
    uint64_t sum = uint64_t(d) + s + x;
    r = static_cast<uint32_t>(sum) & MASK<S>;
    c = (sum >> BITS<S>) & 1;
    v = sign_of<S>(~(s ^ d) & (r ^ s));
  } else {
    uint64_t diff = uint64_t(d) - s - x;
    r = static_cast<uint32_t>(diff) & MASK<S>;
    c = uint64_t(d) < uint64_t(s) + x;
    v = sign_of<S>((s ^ d) & (r ^ d));
  }
  uint32_t z = r == 0 ? flag_z() : 0;
  set_flags(sign_of<S>(r), z, v, c);
  cpu.x = static_cast<uint8_t>(c);
  Dst::store(where, r);
}

template <int Op, int S, int K, int P>
void op_unary(uint32_t op) {
  using Opnd = Ea<K, S, P>;
  uint32_t where = Opnd::locate(op);
  if constexpr (Op == UN_CLR) {
    CondFlags = FLAG_Z;  // N, V, C clear: one store
    Opnd::store(where, 0);
  } else if constexpr (Op == UN_TST) {
    flags_logic<S>(Opnd::load(where));
  } else if constexpr (Op == UN_NOT) {
    uint32_t r = ~Opnd::load(where);
    flags_logic<S>(r);
    Opnd::store(where, r);
  } else if constexpr (Op == UN_NEG) {
    Opnd::store(where, flags_sub<S>(Opnd::load(where), 0));
  } else {
    uint32_t d = Opnd::load(where);
    uint32_t x = cpu.x;
    uint32_t r = (0u - d - x) & MASK<S>;
    uint32_t c = (d != 0 || x) ? 1 : 0;
    uint32_t v = sign_of<S>(d & r);
    uint32_t z = r == 0 ? flag_z() : 0;
    set_flags(sign_of<S>(r), z, v, c);
    cpu.x = static_cast<uint8_t>(c);
    Opnd::store(where, r);
  }
}

// ANDI/ORI/EORI to CCR (byte) and to SR (word, privileged).
template <int Op, int S>
void op_logic_sr(uint32_t) {
  if constexpr (S == 2) {
    if (!cpu.s) return privilege_violation();
  }
  uint32_t imm = fetch_word();
  if constexpr (S == 1) imm &= 0xFF;
  compose_sr();
  uint32_t sr = cpu.sr;
  if constexpr (Op == ALU_AND) sr &= (S == 1 ? (0xFF00 | imm) : imm);
  else if constexpr (Op == ALU_OR) sr |= imm;
  else sr ^= imm;
  cpu.sr = static_cast<uint16_t>(sr);
  write_sr();
}
