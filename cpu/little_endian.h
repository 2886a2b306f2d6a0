// Little-endian fields of our own files (the processor's saved record, the
// state files, link headers); the calculator's memory stays big-endian.
#pragma once
#include <cstdint>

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
