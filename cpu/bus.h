// What the processor needs from the world around it. The program defines
// these in machine/; the conformance and benchmark tools define them over a
// flat test bus. Same processor code, another link line.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

uint8_t read_byte(uint32_t address);
uint16_t read_word(uint32_t address);
uint32_t read_long(uint32_t address);
void write_byte(uint32_t address, uint32_t value);
void write_word(uint32_t address, uint32_t value);
void write_long(uint32_t address, uint32_t value);

// Direct windows the bus may publish, one per 2 MB of the address space
// (address bits 21-23), so that the processor serves the plain accesses
// itself instead of calling the functions above. With offset = address AND
// mask (mask keeps it below 2 MB), an access is one load or store at
// base + offset when offset is even, or a byte, and the access ends within
// the first 2 * even_words bytes of the window; its result must be what the
// call would give. A window with even_words 0 sends every access of its bank
// to the calls; a bus that publishes none leaves the table zero. Code in a
// window with even_words above 0 is fetched from it too: host_pointer and
// fetch_bounds would give base + offset and [base, base + mask + 1).
// Sixteen bytes on every host: bits 21-23 of an address, shifted once, are
// the offset of its window in the table.
struct alignas(16) BusWindow {
  uint8_t* base;
  uint32_t mask;
  uint32_t even_words;
#if UINTPTR_MAX == 0xFFFFFFFFu
  // 2 * even_words, where the sixteen bytes have room for it: the tests then
  // compare byte offsets and need no rotation, which a MIPS32 release 1 core
  // has no instruction for.
  uint32_t byte_limit;
#endif
};
// The table itself, BusWindows, lives beside the registers (cpu/state.h).

// Publishes a window (even_words as above).
inline void set_bus_window(BusWindow& w, uint8_t* base, uint32_t mask, uint32_t even_words) {
  w.base = base;
  w.mask = mask;
  w.even_words = even_words;
#if UINTPTR_MAX == 0xFFFFFFFFu
  w.byte_limit = 2 * even_words;
#endif
}

// Host address of the byte the 24-bit address selects; instruction fetch
// reads through it. Every buffer it points into must be preceded and
// followed by FETCH_GUARD bytes of 0xFF: an instruction running past the end
// reads its last words from there, a short branch (at most 128 bytes either
// way) lands there without a test when its target lies outside the buffer,
// and the processor takes a 0xFFFF opcode fetched outside the buffer as the
// sign to translate the program counter again.
constexpr uint32_t FETCH_GUARD = 256;
uint8_t* host_pointer(uint32_t address);

// A buffer of `size` zero bytes with the guard on either side, for a bus to
// fetch from; null if there is no memory for it. It lives as long as the
// program.
inline uint8_t* new_code_buffer(uint32_t size) {
  auto* p = static_cast<uint8_t*>(std::calloc(FETCH_GUARD + size + FETCH_GUARD, 1));
  if (!p) return nullptr;
  std::memset(p, 0xFF, FETCH_GUARD);
  std::memset(p + FETCH_GUARD + size, 0xFF, FETCH_GUARD);
  return p + FETCH_GUARD;
}

// Half-open host range [begin, end) of the buffer that holds `address`, so
// that fetching can tell when it runs off its buffer.
void fetch_bounds(uint32_t address, const uint8_t** begin, const uint8_t** end);

// The machine's periodic step, called by the execution loop.
void hardware_tick();
// How many of the next ticks would do nothing but count them, so that a
// stopped processor may let them go by at once: hardware_skip_ticks(n), n
// at most that many, leaves the machine as n calls of hardware_tick would.
int hardware_quiet_ticks();
void hardware_skip_ticks(int n);

// A status-register write left the interrupt mask below 4: the machine may
// look at its link and request level 4.
void link_check_on_mask_lowered();
