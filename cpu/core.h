// What the handler families share: the fetch, the flag rules, exception
// entry and the operand access of every addressing mode, all specialised at
// compile time so that a handler holds only the code of its own modes.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cpu/bus.h"
#include "cpu/byte_order.h"
#include "cpu/decoder.h"
#include "cpu/state.h"

using Handler = void (*)(uint32_t opcode);  // the opcode word, zero-extended
extern Handler DispatchTable[65536];

struct HandlerEntry {
  Handler handler;
  uint32_t opcode;
};


void enter_exception(int vector);
void illegal_instruction(uint32_t opcode);
bool test_condition(int cc);

// Quick operands as template kinds: 20 + the quick kind of the decoder.
constexpr int K_QIMM8 = 20 + Q_IMM8;
constexpr int K_QVECTOR = 20 + Q_VECTOR;
constexpr int K_QUICK3 = 20 + Q_QUICK3;

static_assert(std::endian::native == std::endian::little, "CondFlags is addressed as bytes V, C, N, Z");

// The flags as the four bytes V, C, N, Z: setting one is a byte store.
inline uint8_t* flag_bytes() { return reinterpret_cast<uint8_t*>(&CondFlags); }
enum : int { FB_V = 0, FB_C = 1, FB_N = 2, FB_Z = 3 };

inline uint32_t flag_v() { return flag_bytes()[FB_V]; }
inline uint32_t flag_c() { return flag_bytes()[FB_C]; }
inline uint32_t flag_n() { return flag_bytes()[FB_N]; }
inline uint32_t flag_z() { return flag_bytes()[FB_Z]; }
inline uint32_t make_flags(uint32_t n, uint32_t z, uint32_t v, uint32_t c) {
  return v | c << 8 | n << 16 | z << 24;
}
inline void set_flags(bool n, bool z, bool v, bool c) {
  uint8_t* f = flag_bytes();
  f[FB_V] = v;
  f[FB_C] = c;
  f[FB_N] = n;
  f[FB_Z] = z;
}

template <int S> constexpr uint32_t MASK = S == 1 ? 0xFFu : S == 2 ? 0xFFFFu : 0xFFFFFFFFu;
template <int S> constexpr uint32_t MSB = S == 1 ? 0x80u : S == 2 ? 0x8000u : 0x80000000u;
template <int S> constexpr int BITS = S == 1 ? 8 : S == 2 ? 16 : 32;

template <int S> using UnsignedOf = std::conditional_t<S == 1, uint8_t, std::conditional_t<S == 2, uint16_t, uint32_t>>;
template <int S> using SignedOf = std::conditional_t<S == 1, int8_t, std::conditional_t<S == 2, int16_t, int32_t>>;

template <int S> inline uint32_t sign_extend(uint32_t v) {
  if constexpr (S == 1) return static_cast<uint32_t>(static_cast<int8_t>(v));
  else if constexpr (S == 2) return static_cast<uint32_t>(static_cast<int16_t>(v));
  else return v;
}
template <int S> inline uint32_t sign_of(uint32_t v) { return (v & MSB<S>) ? 1 : 0; }

// ---- condition codes -------------------------------------------------

// On x86 hosts the host's own flags are taken straight into the flag bytes
// (one arithmetic instruction and a byte store per flag); elsewhere the same
// rules are computed portably.
#if (defined(__x86_64__) || defined(__i386__)) && !defined(POCKET92_PORTABLE_CPU)
#define P92_HOST_FLAGS 1
// P92_FLAG_OP sets C, V, N and Z from the instruction; P92_FLAG_OP_X also
// copies the carry into X with a second store straight from the host flag.
#define P92_FLAG_ASM(insn, extra, S, r, s, ...)                                                \
  do {                                                                                        \
    uint8_t* f_ = flag_bytes();                                                               \
    if constexpr (S == 1)                                                                     \
      asm(insn "b %[src], %[dst]" extra                                                       \
          : [dst] "+q"(r), "=@ccc"(f_[FB_C]), "=@cco"(f_[FB_V]), "=@ccs"(f_[FB_N]),           \
            "=@ccz"(f_[FB_Z]) __VA_ARGS__                                                     \
          : [src] "q"(s));                                                                    \
    else if constexpr (S == 2)                                                                \
      asm(insn "w %[src], %[dst]" extra                                                       \
          : [dst] "+r"(r), "=@ccc"(f_[FB_C]), "=@cco"(f_[FB_V]), "=@ccs"(f_[FB_N]),           \
            "=@ccz"(f_[FB_Z]) __VA_ARGS__                                                     \
          : [src] "r"(s));                                                                    \
    else                                                                                      \
      asm(insn "l %[src], %[dst]" extra                                                       \
          : [dst] "+r"(r), "=@ccc"(f_[FB_C]), "=@cco"(f_[FB_V]), "=@ccs"(f_[FB_N]),           \
            "=@ccz"(f_[FB_Z]) __VA_ARGS__                                                     \
          : [src] "r"(s));                                                                    \
  } while (0)
#define P92_FLAG_OP(insn, S, r, s) P92_FLAG_ASM(insn, "", S, r, s, )
#define P92_FLAG_OP_X(insn, S, r, s) P92_FLAG_ASM(insn, "\n\tsetc %[x]", S, r, s, , [x] "=m"(cpu.x))
#endif

template <int S> inline void flags_logic(uint32_t v) {
#ifdef P92_HOST_FLAGS
  auto r = static_cast<SignedOf<S>>(v);
  CondFlags = 0;
  uint8_t* f = flag_bytes();
  if constexpr (S == 1) asm("testb %[r], %[r]" : "=@ccs"(f[FB_N]), "=@ccz"(f[FB_Z]) : [r] "q"(r));
  else if constexpr (S == 2) asm("testw %[r], %[r]" : "=@ccs"(f[FB_N]), "=@ccz"(f[FB_Z]) : [r] "r"(r));
  else asm("testl %[r], %[r]" : "=@ccs"(f[FB_N]), "=@ccz"(f[FB_Z]) : [r] "r"(r));
#else
  // In unsigned terms, the sign bit shifted down and the masked value:
  // the signed forms cost the console an extension of the narrow sizes.
  CondFlags = 0;
  uint8_t* f = flag_bytes();
  f[FB_N] = static_cast<uint8_t>((v >> (BITS<S> - 1)) & 1);
  f[FB_Z] = (v & MASK<S>) == 0;
#endif
}

template <int S> inline uint32_t flags_add(uint32_t s, uint32_t d) {
#ifdef P92_HOST_FLAGS
  auto r = static_cast<UnsignedOf<S>>(d);
  auto src = static_cast<UnsignedOf<S>>(s);
  P92_FLAG_OP_X("add", S, r, src);
  return sign_extend<S>(r);
#else
  UnsignedOf<S> r;
  SignedOf<S> sr;
  bool c = __builtin_add_overflow(static_cast<UnsignedOf<S>>(d), static_cast<UnsignedOf<S>>(s), &r);
  bool v = __builtin_add_overflow(static_cast<SignedOf<S>>(d), static_cast<SignedOf<S>>(s), &sr);
  set_flags(sr < 0, r == 0, v, c);
  cpu.x = c;
  return static_cast<uint32_t>(static_cast<int32_t>(sr));
#endif
}

template <int S, bool SetsX = false> inline uint32_t flags_cmp(uint32_t s, uint32_t d) {
#ifdef P92_HOST_FLAGS
  auto r = static_cast<UnsignedOf<S>>(d);
  auto src = static_cast<UnsignedOf<S>>(s);
  if constexpr (SetsX) P92_FLAG_OP_X("sub", S, r, src);
  else P92_FLAG_OP("sub", S, r, src);
  return sign_extend<S>(r);
#else
  UnsignedOf<S> r;
  SignedOf<S> sr;
  bool c = __builtin_sub_overflow(static_cast<UnsignedOf<S>>(d), static_cast<UnsignedOf<S>>(s), &r);
  bool v = __builtin_sub_overflow(static_cast<SignedOf<S>>(d), static_cast<SignedOf<S>>(s), &sr);
  set_flags(sr < 0, r == 0, v, c);
  return static_cast<uint32_t>(static_cast<int32_t>(sr));
#endif
}

template <int S> inline uint32_t flags_sub(uint32_t s, uint32_t d) {
#ifdef P92_HOST_FLAGS
  return flags_cmp<S, true>(s, d);
#else
  uint32_t r = flags_cmp<S>(s, d);
  cpu.x = flag_bytes()[FB_C];
  return r;
#endif
}

template <int C> inline bool condition() {
  if constexpr (C == 0) return true;
  else if constexpr (C == 1) return false;
  else if constexpr (C == 2) return (CondFlags & 0xFF00FF00u) == 0;
  else if constexpr (C == 3) return (CondFlags & 0xFF00FF00u) != 0;
  else if constexpr (C == 4) return !flag_c();
  else if constexpr (C == 5) return flag_c();
  else if constexpr (C == 6) return !flag_z();
  else if constexpr (C == 7) return flag_z();
  else if constexpr (C == 8) return !flag_v();
  else if constexpr (C == 9) return flag_v();
  else if constexpr (C == 10) return !flag_n();
  else if constexpr (C == 11) return flag_n();
  else if constexpr (C == 12) return flag_n() == flag_v();
  else if constexpr (C == 13) return flag_n() != flag_v();
  else if constexpr (C == 14) return !flag_z() && flag_n() == flag_v();
  else return flag_z() || flag_n() != flag_v();
}

// ---- instruction stream ----------------------------------------------

inline uint32_t fetch_word() {
  uint32_t w = load_be16(fetch_ptr);
  fetch_ptr += 2;
  return w;
}

// The next word sign-extended: displacements and short addresses.
inline int32_t fetch_signed_word() {
  int32_t w = load_be16_signed(fetch_ptr);
  fetch_ptr += 2;
  return w;
}

// One four-byte load: the words after an instruction's start are in its
// buffer or in the slack behind it.
inline uint32_t fetch_long() {
  uint32_t v = load_be32(fetch_ptr);
  fetch_ptr += 4;
  return v;
}

// Leaves the buffer that holds the code for a branch target (a host address
// in the same numbering as fetch_ptr): a fresh translation. Out of line, so
// that the branches keep no registers for it.
void branch_far(uintptr_t target);

// A taken relative branch, the displacement counted from `from`: pointer
// arithmetic while the target stays in the buffer that holds the code.
inline void branch_from(const uint8_t* from, int32_t displacement) {
  uintptr_t target = reinterpret_cast<uintptr_t>(from) + static_cast<uintptr_t>(static_cast<intptr_t>(displacement));
  if (target - reinterpret_cast<uintptr_t>(fetch_window.begin) < fetch_window.size) {
    fetch_ptr = reinterpret_cast<const uint8_t*>(target);
  } else {
    branch_far(target);
  }
}

// A taken branch by the opcode's low byte: it moves the pointer at most 128
// bytes either way, so a target outside the buffer is in the guard around it
// (cpu/bus.h), whose 0xFFFF the loop then fetches and takes as the sign to
// translate the program counter. No test is needed here.
inline void short_branch(uint32_t op) { fetch_ptr += static_cast<int8_t>(op & 0xFF); }

// A privileged instruction in user mode: the frame points at its opcode.
inline void privilege_violation() {
  fetch_ptr -= 2;
  enter_exception(8);
}

// ---- operands --------------------------------------------------------

// The bus's window of the bank that holds `address` (see cpu/bus.h), and
// whether an access of S bytes at its offset may be served from it. Odd
// offsets rotate to the top and fail the word and long tests.
inline const BusWindow& window_in(const BusWindow* table, uint32_t address) {
  const char* at = reinterpret_cast<const char*>(table) + ((address >> 17) & 0x70);
  return *reinterpret_cast<const BusWindow*>(at);
}
// The same inside the loop.
inline const BusWindow& window_of(uint32_t address) { return window_in(loop_records().bus_windows, address); }

template <int S> inline bool in_window(const BusWindow& w, uint32_t offset) {
#if UINTPTR_MAX == 0xFFFFFFFFu
  // An odd offset's bit 0 moved to the top fails the word and long tests.
  if constexpr (S == 1) return offset < w.byte_limit;
  else if constexpr (S == 2) return (offset | offset << 31) < w.byte_limit;
  else return ((offset + 2) | offset << 31) < w.byte_limit;
#else
  if constexpr (S == 1) return (offset >> 1) < w.even_words;
  else if constexpr (S == 2) return std::rotr(offset, 1) < w.even_words;
  else return std::rotr(offset + 2, 1) < w.even_words;
#endif
}

#if defined(__mips__) && defined(P92_BYTE_LOADS) && !defined(__PIC__) && !defined(__mips16) && _MIPS_SIM == _ABIO32
// On the console a handler whose only call is the bus access's slow path
// would still build a stack frame on its fast path. The call goes instead
// through a stub (cpu/quiet_call.cpp) that keeps every register the
// compiler may use and links through $24: to the compiler the handler stays
// a leaf.
#define P92_QUIET_CALLS 1
extern "C" void p92_quiet_call();
inline uint32_t quiet_call(const void* function, uint32_t first, uint32_t second = 0) {
  register uint32_t a0 asm("$4") = first;
  register uint32_t a1 asm("$5") = second;
  register const void* a2 asm("$6") = function;
  register const void* t9 asm("$25") = reinterpret_cast<const void*>(&p92_quiet_call);
  register uint32_t v0 asm("$2");
  asm volatile(".set push\n\t.set noreorder\n\tjalr $24, %[stub]\n\tnop\n\t.set pop"
               : "=r"(v0), "+r"(a0), "+r"(a1), "+r"(a2), [stub] "+r"(t9)
               :
               : "$24", "hi", "lo", "memory");
  return v0;
}
#endif

// Whether an access of S bytes at `address` is served from its bus window,
// and if so, where. Inside the loop on x86-64 the window's fields are read
// at r14 plus the bank's offset: written plainly, the compiler forms the
// window's address first in a register of its own (two instructions more).
template <int S> inline bool window_hit(uint32_t address, uint8_t*& at) {
#ifdef P92_FETCH_WHILE_RUNNING
  constexpr size_t windows = offsetof(ProcessorRecords, bus_windows);
  const auto& table = processor_records.bus_windows;  // what the loads read
  uintptr_t bank = (address >> 17) & 0x70;
  // The 32-bit and clears the upper half: no extension of the address first.
  uintptr_t o;
  asm("andl %c[m](%%r14,%[b]), %k[o]"
      : [o] "=r"(o)
      : "0"(address), [b] "r"(bank), [m] "i"(windows + offsetof(BusWindow, mask)), "m"(table));
  // A word's or a long's key is its offset (a long's plus 2) rotated in
  // place: when it passes, it is half of that, and the access scales it
  // back (no copy of the offset).
  uintptr_t key;
  if constexpr (S == 1) key = static_cast<uint32_t>(o) >> 1;
  else if constexpr (S == 2) key = std::rotr(static_cast<uint32_t>(o), 1);
  else key = std::rotr(static_cast<uint32_t>(o) + 2, 1);
  bool outside;
  asm("cmpl %c[e](%%r14,%[b]), %k[k]"
      : "=@ccae"(outside)
      : [k] "r"(key), [b] "r"(bank), [e] "i"(windows + offsetof(BusWindow, even_words)), "m"(table));
  if (__builtin_expect(outside, 0)) return false;
  uint8_t* base;
  asm("movq %c[w](%%r14,%[b]), %[p]" : [p] "=r"(base) : [b] "r"(bank), [w] "i"(windows), "m"(table));
  if constexpr (S == 1) at = base + o;
  else if constexpr (S == 2) at = base + 2 * key;
  else at = base + 2 * key - 2;
  return true;
#else
  const BusWindow& w = window_of(address);
  uint32_t o = address & w.mask;
  if (!__builtin_expect(in_window<S>(w, o), 1)) return false;
  at = w.base + o;
  return true;
#endif
}

template <int S> inline uint32_t mem_read(uint32_t address) {
  uint8_t* p;
  if (__builtin_expect(window_hit<S>(address, p), 1)) {
    if constexpr (S == 1) return *p;
    else if constexpr (S == 2) return load_be16(p);
    else return load_be32(p);
  }
#ifdef P92_QUIET_CALLS
  if constexpr (S == 1) return quiet_call(reinterpret_cast<const void*>(&read_byte), address) & 0xFF;
  else if constexpr (S == 2) return quiet_call(reinterpret_cast<const void*>(&read_word), address) & 0xFFFF;
  else return quiet_call(reinterpret_cast<const void*>(&read_long), address);
#else
  if constexpr (S == 1) return read_byte(address);
  else if constexpr (S == 2) return read_word(address);
  else return read_long(address);
#endif
}

template <int S> inline void mem_write(uint32_t address, uint32_t value) {
  uint8_t* p;
  if (__builtin_expect(window_hit<S>(address, p), 1)) {
    if constexpr (S == 1) *p = static_cast<uint8_t>(value);
    else if constexpr (S == 2) store_be16(p, value);
    else store_be32(p, value);
    return;
  }
#ifdef P92_QUIET_CALLS
  if constexpr (S == 1) quiet_call(reinterpret_cast<const void*>(&write_byte), address, value);
  else if constexpr (S == 2) quiet_call(reinterpret_cast<const void*>(&write_word), address, value);
  else quiet_call(reinterpret_cast<const void*>(&write_long), address, value);
#else
  if constexpr (S == 1) write_byte(address, value);
  else if constexpr (S == 2) write_word(address, value);
  else write_long(address, value);
#endif
}

// Writes the low S bytes of a data register and keeps the rest: on this
// little-endian host a byte or halfword store (instead of a load, a mask, an
// or and a store).
template <int S> inline void set_low(uint32_t& r, uint32_t v) {
  using Low [[gnu::may_alias]] = UnsignedOf<S>;
  *reinterpret_cast<Low*>(&r) = static_cast<Low>(v);
}

// The address of a data register, made opaque to the optimiser so that it
// lives in one saved register across a memory access, rather than as the
// register file's base and an index in two.
template <bool AcrossCall>
inline uint32_t* data_register_ptr(uint32_t n) {
  uint32_t* p = &loop_cpu().d[n];
  if constexpr (AcrossCall) asm("" : "+r"(p));
  return p;
}

// The address register of the three-bit field at bit P. Its byte offset is
// one shift and one mask; indexed by the number, the console's compiler
// adds the file's place to the number and scales in separate steps.
template <int P> inline uint32_t& address_field(uint32_t op) {
  uint32_t offset;
  if constexpr (P >= 2) offset = (op >> (P - 2)) & 0x1C;
  else offset = (op << (2 - P)) & 0x1C;
  return *reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(loop_cpu().a) + offset);
}

inline uint32_t index_register(uint32_t n) { return loop_cpu().r[n]; }

inline uint32_t indexed(uint32_t base, uint32_t ext) {
  uint32_t x = index_register(ext >> 12);
  if (!(ext & 0x800)) x = sign_extend<2>(x);
  return base + sign_extend<1>(ext) + x;
}

template <int S> inline uint32_t byte_step(uint32_t reg) {
  if constexpr (S == 1) return reg == 7 ? 2 : 1;
  else if constexpr (S == 2) return 2;
  else return 4;
}

// Operand of kind K and size S whose register field is at bit P.
// locate() consumes the extension words and makes the register side effect;
// it returns the register number, the address, or the immediate value.
template <int K, int S, int P>
struct Ea {
  static constexpr bool in_memory = K >= K_AIND && K <= K_PC8R;

  static uint32_t reg(uint32_t op) { return (op >> P) & 7; }

  static uint32_t locate(uint32_t op) {
    if constexpr (K == K_DREG || K == K_AREG) {
      return reg(op);
    } else if constexpr (K == K_AIND) {
      return address_field<P>(op);
    } else if constexpr (K == K_AIPI) {
      uint32_t& r = address_field<P>(op);
      uint32_t a = r;
      r = a + byte_step<S>(reg(op));
      return a;
    } else if constexpr (K == K_APDI) {
      return address_field<P>(op) -= byte_step<S>(reg(op));
    } else if constexpr (K == K_AD16) {
      return address_field<P>(op) + static_cast<uint32_t>(fetch_signed_word());
    } else if constexpr (K == K_AD8R) {
      return indexed(address_field<P>(op), fetch_word());
    } else if constexpr (K == K_ABSW) {
      return static_cast<uint32_t>(fetch_signed_word());
    } else if constexpr (K == K_ABSL) {
      return fetch_long();
    } else if constexpr (K == K_PC16) {
      uint32_t base = running_pc();
      return base + static_cast<uint32_t>(fetch_signed_word());
    } else if constexpr (K == K_PC8R) {
      uint32_t base = running_pc();
      return indexed(base, fetch_word());
    } else if constexpr (K == K_IMMD) {
      if constexpr (S == 3) return fetch_long();
      else return fetch_word() & MASK<S>;
    } else if constexpr (K == K_IMM0 || K == K_IMM1 || K == K_IMM2) {
      return fetch_word();
    } else if constexpr (K == K_QIMM8) {
      return (op >> P) & 0xFF;
    } else if constexpr (K == K_QVECTOR) {
      return (op >> P) & 0xF;
    } else if constexpr (K == K_QUICK3) {
      // 0 stands for 8. At bit 9 the field is the top of the opcode: the
      // whole top seven bits index a table, one load instead of the mask.
      // The range is told to the optimiser, as the mask told it.
      // Not on the console (cpu/state.h).
#if !P92_FAR_TABLES
      if constexpr (P == 9) {
        uint32_t v = loop_records().quick_from_top[op >> 9];
        if (v - 1 > 7) __builtin_unreachable();
        return v;
      }
#endif
      return ((static_cast<uint32_t>(op >> P) - 1) & 7) + 1;
    } else {
      static_assert(K == K_DREG, "operand kind without a location");
      return 0;
    }
  }

  static uint32_t load(uint32_t loc) {
    if constexpr (K == K_DREG) return loop_cpu().d[loc] & MASK<S>;
    else if constexpr (K == K_AREG) return loop_cpu().a[loc] & MASK<S>;
    else if constexpr (in_memory) return mem_read<S>(loc);
    else return loc;
  }

  static void store(uint32_t loc, uint32_t v) {
    if constexpr (K == K_DREG) {
      set_low<S>(loop_cpu().d[loc], v);
    } else if constexpr (K == K_AREG) {
      loop_cpu().a[loc] = v;
    } else {
      static_assert(in_memory, "operand kind cannot be written");
      mem_write<S>(loc, v);
    }
  }

  static uint32_t read(uint32_t op) { return load(locate(op)); }
};
