/*
 * Implements the processor's bus over one 16 MB buffer. Addresses wrap to 24 bits and values lie
 * most significant byte first; word and long accesses at odd addresses raise an address error and
 * leave memory alone. flat_bus_init has to run before any access, because flat_memory starts out
 * null. Bus writes go through store, which logs the addresses while tracking is on.
 */
#include "tools/cpu_testbus/flat_bus.h"

#include <cstdlib>

#include "cpu/bus.h"
#include "cpu/state.h"

namespace {
constexpr uint32_t MASK = FLAT_BUS_SIZE - 1;

inline void store(uint32_t a, uint32_t v) {
  // Masked before logging, so a write to 0x1000005 is recorded as 5. An address written twice is
  // logged twice.
  a &= MASK;
  flat_memory[a] = static_cast<uint8_t>(v);
  if (flat_track_writes) flat_written.push_back(a);
}
inline uint32_t load(uint32_t a) { return flat_memory[a & MASK]; }

inline bool refuse_odd(uint32_t a) {
  if (a & 1) {
    raise_special(SF_ADDRESS_ERROR);
    return true;
  }
  return false;
}
}  // namespace

// No direct windows: every access is seen here, so that writes can be tracked.
uint8_t* flat_memory = nullptr;
std::vector<uint32_t> flat_written;
bool flat_track_writes = false;
void (*flat_tick_hook)() = nullptr;
int flat_tick_count = 0;
int flat_link_checks = 0;

void flat_bus_init() {
  if (!flat_memory) {
    flat_memory = new_code_buffer(FLAT_BUS_SIZE);
    if (!flat_memory) std::abort();
  }
}

// Bypasses both the odd-address check and the write log, so poked words do not show up in
// flat_written.
void flat_poke_word(uint32_t address, uint16_t value) {
  flat_memory[address & MASK] = static_cast<uint8_t>(value >> 8);
  flat_memory[(address + 1) & MASK] = static_cast<uint8_t>(value);
}

uint16_t flat_peek_word(uint32_t address) {
  return static_cast<uint16_t>(load(address) << 8 | load(address + 1));
}

uint8_t read_byte(uint32_t address) { return static_cast<uint8_t>(load(address)); }

uint16_t read_word(uint32_t address) {
  if (refuse_odd(address)) return 0;
  return flat_peek_word(address);
}

uint32_t read_long(uint32_t address) {
  if (refuse_odd(address)) return 0;
  return static_cast<uint32_t>(flat_peek_word(address)) << 16 | flat_peek_word(address + 2);
}

void write_byte(uint32_t address, uint32_t value) { store(address, value); }

void write_word(uint32_t address, uint32_t value) {
  if (refuse_odd(address)) return;
  store(address, value >> 8);
  store(address + 1, value);
}

void write_long(uint32_t address, uint32_t value) {
  if (refuse_odd(address)) return;
  // The shifts run 24, 16, 8, 0: 0x11223344 is stored as the bytes 11 22 33 44.
  for (uint32_t k = 0; k < 4; ++k) store(address + k, value >> (24 - 8 * k));
}

uint8_t* host_pointer(uint32_t address) { return flat_memory + (address & MASK); }

void fetch_bounds(uint32_t, const uint8_t** begin, const uint8_t** end) {
  *begin = flat_memory;
  *end = flat_memory + FLAT_BUS_SIZE;
}

void hardware_tick() {
  ++flat_tick_count;
  if (flat_tick_hook) flat_tick_hook();
}

// Every tick goes to the hook.
int hardware_quiet_ticks() { return 0; }
void hardware_skip_ticks(int) {}

void link_check_on_mask_lowered() { ++flat_link_checks; }
