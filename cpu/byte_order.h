// Byte order: the calculator's memory is big-endian; the fields of our own
// files (the processor's saved record, the state files, link headers) are
// little-endian.
#pragma once
#include <cstdint>
#include <cstring>

// A MIPS32 before release 2 (the handheld's core) has no byte-swap
// instruction: a swap there is a call into the compiler's library, so the
// values are built from byte loads and stores instead (counted: a 32-bit
// read 14 instructions fewer than load and call; keeping memory in 16-bit
// host order would save two or three more a read but cost one on every
// byte access and a conversion wherever the machine reads its RAM).
#if defined(__mips__) && (!defined(__mips_isa_rev) || __mips_isa_rev < 2)
#define P92_BYTE_LOADS 1
#endif

#ifdef P92_BYTE_LOADS

// The first byte passes through an empty asm: otherwise the compiler sees a
// swapped load again and, having no swap instruction, makes it a load and
// shifts, twice the instructions.
inline uint32_t opaque_byte(uint8_t v) {
  uint32_t r = v;
  asm("" : "+r"(r));
  return r;
}

// The 16-bit forms take and give full registers: the value is below 0x10000,
// but a 16-bit type would make the compiler, which cannot see through the
// asm, add masks (a store uses only the low 16 bits).
inline uint32_t load_be16(const uint8_t* p) { return opaque_byte(p[0]) << 8 | p[1]; }

// Sign-extended: the first byte's load extends it (one load, no shifts).
inline int32_t load_be16_signed(const uint8_t* p) {
  int32_t high = static_cast<int8_t>(p[0]);
  asm("" : "+r"(high));
  return static_cast<int32_t>(static_cast<uint32_t>(high) << 8 | p[1]);
}

inline uint32_t load_be32(const uint8_t* p) {
  return opaque_byte(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

inline void store_be16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

#else

inline uint16_t load_be16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return __builtin_bswap16(v);
}

inline uint32_t load_be32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline int32_t load_be16_signed(const uint8_t* p) { return static_cast<int16_t>(load_be16(p)); }

inline void store_be16(uint8_t* p, uint32_t value) {
  uint16_t v = __builtin_bswap16(static_cast<uint16_t>(value));
  std::memcpy(p, &v, 2);
}

inline void store_be32(uint8_t* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

#endif

inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void put_le32(uint8_t* p, uint32_t v) {
  put_le16(p, v);
  put_le16(p + 2, v >> 16);
}

inline uint32_t get_le16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }

inline uint32_t get_le32(const uint8_t* p) { return get_le16(p) | get_le16(p + 2) << 16; }
