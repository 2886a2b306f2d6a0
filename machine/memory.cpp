#include "machine/memory.h"

#include <cstdlib>
#include <cstring>

#include "cpu/byte_order.h"
#include "cpu/state.h"
#include "machine/io_ports.h"

uint8_t* IoRegisters = nullptr;
uint8_t* ram_buffer = nullptr;
alignas(8) uint8_t ram_guard_written[RAM_GUARD_GRAINS + 8];
bool ram_guard_any_written;
uint8_t* rom_buffer = nullptr;
uint32_t ram_size = 0;
uint32_t rom_size = 0;

namespace {

constexpr uint32_t ADDRESS_MASK = 0xFFFFFF;
constexpr uint32_t PORT_START = 0x600000;

inline bool is_port(uint32_t a) { return a >= PORT_START; }

MemoryWatch memory_watch = nullptr;
// What map_bank allowed each bank to serve directly, while a watch hides it.
uint32_t direct_words[8];

// The guard: calls_left 0 while off. The block as host bytes [begin,
// begin + size), and as an offset into RAM for the banks' limit.
struct RamGuard {
  uint32_t calls_left;
  uint32_t size;
  uint8_t* begin;
  uint32_t offset;
};
RamGuard guard;

// A bank mapping RAM stops its direct accesses below a guarded block.
void publish_bank(int index, uint8_t* base, uint32_t mask) {
  uint32_t words = memory_watch ? 0 : direct_words[index];
  if (guard.calls_left && base == ram_buffer && words > guard.offset / 2) words = guard.offset / 2;
  set_bus_window(BankTable[index], base, mask, words);
}

void publish_banks() {
  for (int b = 0; b < 8; ++b) publish_bank(b, BankTable[b].base, BankTable[b].mask);
}

void everything_written() {
  std::memset(ram_guard_written, 1, sizeof ram_guard_written);
  ram_guard_any_written = true;
}

// The last call spent: the direct accesses come back.
__attribute__((noinline, cold)) void guard_spent() {
  everything_written();
  publish_banks();
}

// An access through the calls spends one of the guard's calls; a write that
// reaches into the block marks its grains. Both come after the access, so
// that the call when the last is spent is the function's last step and
// needs no frame of its own.
template <class T>
__attribute__((noinline, cold)) T guard_spent_passing(T value) {
  guard_spent();
  return value;
}

template <class T>
inline T guarded_read(T value) {
  if (__builtin_expect(guard.calls_left != 0, 0) && --guard.calls_left == 0) return guard_spent_passing(value);
  return value;
}

// Marks the grains that a write of Size bytes at `p` reaches in the guarded
// block; the guard is on.
template <uint32_t Size>
inline void mark_written(const uint8_t* p) {
  uintptr_t at = reinterpret_cast<uintptr_t>(p) - reinterpret_cast<uintptr_t>(guard.begin);
  if (at < guard.size) {
    // Its first and last grain (the spare one past the end, if there).
    ram_guard_written[at / RAM_GUARD_GRAIN] = 1;
    ram_guard_written[(at + Size - 1) / RAM_GUARD_GRAIN] = 1;
    ram_guard_any_written = true;
  } else if (Size > 1 && at + (Size - 1) < Size - 1) {
    // Starting below the block by less than Size bytes: at wrapped round.
    ram_guard_written[0] = 1;
    ram_guard_any_written = true;
  }
}

template <uint32_t Size>
inline void guarded_write(const uint8_t* p) {
  if (__builtin_expect(guard.calls_left != 0, 0)) {
    mark_written<Size>(p);
    if (--guard.calls_left == 0) guard_spent();
  }
}

inline uint8_t* byte_at(uint32_t a) {
  const BusWindow& bank = BankTable[(a >> 21) & 7];
  return bank.base + (a & bank.mask);
}

// Port numbers 0x20 and 0x21 (a long at port 0x1E) are plain spare storage.
uint8_t port_read(uint32_t port) {
  return port < 32 ? io_read_byte(port) : IoRegisters[port];
}

void port_write(uint32_t port, uint8_t value) {
  if (port < 32)
    io_write_byte(port, value);
  else
    IoRegisters[port] = value;
}

}  // namespace

void map_bank(int index, uint8_t* base, uint32_t mask, bool direct) {
  // A buffer's mask is its size minus one, odd: every even offset has room
  // for a word.
  direct_words[index] = direct && base ? (mask + 1) / 2 : 0;
  publish_bank(index, base, mask);
}

void watch_memory(MemoryWatch watch) {
  memory_watch = watch;
  publish_banks();
}

void guard_ram_block(uint32_t offset, uint32_t size, uint32_t calls, uint32_t most) {
  if (size == 0 || size > RAM_GUARD_GRAINS * RAM_GUARD_GRAIN) {
    end_ram_guard();
    return;
  }
  if (guard.calls_left && guard.offset == offset && guard.size == size) {
    guard.calls_left = guard.calls_left + calls < most ? guard.calls_left + calls : most;
    return;
  }
  guard.calls_left = calls < most ? calls : most;
  guard.offset = offset;
  guard.size = size;
  guard.begin = ram_buffer + offset;
  publish_banks();
}

void end_ram_guard() {
  if (!guard.calls_left) return;
  everything_written();
  guard.calls_left = 0;
  publish_banks();
}

bool ram_guarded() { return guard.calls_left != 0; }

uint8_t peek_byte(uint32_t address) {
  uint32_t a = address & ADDRESS_MASK;
  if (is_port(a)) return io_peek_byte(a & 0x1F);
  return *byte_at(a);
}

void poke_byte(uint32_t address, uint8_t value) {
  uint32_t a = address & ADDRESS_MASK;
  if (is_port(a)) {
    io_write_byte(a & 0x1F, value);
    return;
  }
  uint8_t* p = byte_at(a);
  if (guard.calls_left) mark_written<1>(p);  // not one of the processor's calls
  *p = value;
}

bool setup_memory(int ram_kb, uint32_t rom_bytes) {
  if (ram_kb != 128 && ram_kb != 256) return false;
  end_ram_guard();
  rom_size = rom_bytes;
  ram_size = static_cast<uint32_t>(ram_kb) * 1024;
  // The guard on either side of each: the processor, fetching off the end
  // of a buffer or branching out of it, meets a 0xFFFF word and translates
  // its address again instead of reading on through host memory.
  ram_buffer = new_code_buffer(ram_size);
  rom_buffer = new_code_buffer(rom_size);
  IoRegisters = new_code_buffer(IO_REGISTER_COUNT);
  map_bank(0, ram_buffer, ram_size - 1);
  map_bank(1, rom_buffer, rom_size - 1);
  map_bank(2, rom_buffer, rom_size - 1);
  map_bank(3, IoRegisters, 0x1F, false);
  for (int e = 4; e < 8; ++e) map_bank(e, ram_buffer, 0, false);
  return ram_buffer && rom_buffer && IoRegisters;
}

// The fast paths below serve the processor's accesses to RAM and ROM: an
// even address below the ports, whose bytes lie inside one buffer span, is
// one load or store and a byte swap. Everything else (odd addresses, ports,
// an access that wraps at the end of a mirrored buffer) takes the careful
// path, with the same result.

// Rotating right by one puts bit 0 on top, so one compare refuses odd
// addresses and the port range at once.
inline bool even_below_ports(uint32_t a) { return ((a >> 1) | (a << 31)) < (PORT_START >> 1); }

namespace {

// Each access below costs one test while nothing watches; the watching path
// is out of line, so that the plain one needs no frame for the call.
template <auto Plain, uint32_t Size, bool Write, class... Value>
__attribute__((noinline, cold)) auto watched(uint32_t a, Value... value) {
  memory_watch(a, Size, Write);
  return Plain(a, value...);
}

inline uint8_t plain_read_byte(uint32_t a) {
  if (is_port(a)) return io_read_byte(a & 0x1F);
  return guarded_read(*byte_at(a));
}

}  // namespace

uint8_t read_byte(uint32_t address) {
  uint32_t a = address & ADDRESS_MASK;
  if (__builtin_expect(memory_watch != nullptr, 0)) return watched<plain_read_byte, 1, false>(a);
  return plain_read_byte(a);
}

namespace {

// A word gets here only when odd or at the ports; a long also when it runs
// past the end of its bank's buffer, and then goes byte by byte.
__attribute__((noinline)) uint16_t read_word_slow(uint32_t a) {
  if (a & 1) {
    raise_special(SF_ADDRESS_ERROR);
    return 0;
  }
  uint32_t port = a & 0x1F;
  uint16_t high = port_read(port);
  return static_cast<uint16_t>(high << 8 | port_read(port + 1));
}

__attribute__((noinline)) uint32_t read_long_slow(uint32_t a) {
  if (a & 1) {
    raise_special(SF_ADDRESS_ERROR);
    return 0;
  }
  uint32_t value = 0;
  if (!is_port(a)) {
    for (uint32_t k = 0; k < 4; ++k) value = value << 8 | *byte_at((a + k) & ADDRESS_MASK);
    return guarded_read(value);
  }
  uint32_t port = a & 0x1F;
  for (uint32_t k = 0; k < 4; ++k) value = value << 8 | port_read(port + k);
  return value;
}

__attribute__((noinline)) void write_word_slow(uint32_t a, uint32_t value) {
  if (a & 1) {
    raise_special(SF_ADDRESS_ERROR);
    return;
  }
  uint32_t port = a & 0x1F;
  port_write(port, static_cast<uint8_t>(value >> 8));
  port_write(port + 1, static_cast<uint8_t>(value));
}

__attribute__((noinline)) void write_long_slow(uint32_t a, uint32_t value) {
  if (a & 1) {
    raise_special(SF_ADDRESS_ERROR);
    return;
  }
  if (!is_port(a)) {
    for (uint32_t k = 0; k < 4; ++k) {
      uint8_t* p = byte_at((a + k) & ADDRESS_MASK);
      *p = static_cast<uint8_t>(value >> (24 - 8 * k));
      guarded_write<1>(p);
    }
    return;
  }
  uint32_t port = a & 0x1F;
  for (uint32_t k = 0; k < 4; ++k) port_write(port + k, static_cast<uint8_t>(value >> (24 - 8 * k)));
}

}  // namespace

// Below the ports every bank mask is a buffer size minus one, so it is odd
// and an even offset leaves room for a word inside the buffer; only a long
// can run past the end of a mirrored buffer.
namespace {

inline uint16_t plain_read_word(uint32_t a) {
  if (__builtin_expect(even_below_ports(a), 1)) {
    const BusWindow& bank = BankTable[a >> 21];
    return guarded_read(load_be16(bank.base + (a & bank.mask)));
  }
  return read_word_slow(a);
}

}  // namespace

uint16_t read_word(uint32_t address) {
  uint32_t a = address & ADDRESS_MASK;
  if (__builtin_expect(memory_watch != nullptr, 0)) return watched<plain_read_word, 2, false>(a);
  return plain_read_word(a);
}

namespace {

inline uint32_t plain_read_long(uint32_t a) {
  if (__builtin_expect(even_below_ports(a), 1)) {
    const BusWindow& bank = BankTable[a >> 21];
    uint32_t offset = a & bank.mask;
    if (__builtin_expect(offset + 3 <= bank.mask, 1)) {
      return guarded_read(load_be32(bank.base + offset));
    }
  }
  return read_long_slow(a);
}

}  // namespace

uint32_t read_long(uint32_t address) {
  uint32_t a = address & ADDRESS_MASK;
  if (__builtin_expect(memory_watch != nullptr, 0)) return watched<plain_read_long, 4, false>(a);
  return plain_read_long(a);
}

namespace {

inline void plain_write_byte(uint32_t a, uint32_t value) {
  if (is_port(a)) {
    io_write_byte(a & 0x1F, static_cast<uint8_t>(value));
    return;
  }
  uint8_t* p = byte_at(a);
  *p = static_cast<uint8_t>(value);
  guarded_write<1>(p);
}

}  // namespace

void write_byte(uint32_t address, uint32_t value) {
  uint32_t a = address & ADDRESS_MASK;
  if (__builtin_expect(memory_watch != nullptr, 0)) return watched<plain_write_byte, 1, true>(a, value);
  return plain_write_byte(a, value);
}

namespace {

inline void plain_write_word(uint32_t a, uint32_t value) {
  if (__builtin_expect(even_below_ports(a), 1)) {
    const BusWindow& bank = BankTable[a >> 21];
    uint8_t* p = bank.base + (a & bank.mask);
    store_be16(p, static_cast<uint16_t>(value));
    return guarded_write<2>(p);
  }
  write_word_slow(a, value);
}

}  // namespace

void write_word(uint32_t address, uint32_t value) {
  uint32_t a = address & ADDRESS_MASK;
  if (__builtin_expect(memory_watch != nullptr, 0)) return watched<plain_write_word, 2, true>(a, value);
  return plain_write_word(a, value);
}

namespace {

inline void plain_write_long(uint32_t a, uint32_t value) {
  if (__builtin_expect(even_below_ports(a), 1)) {
    const BusWindow& bank = BankTable[a >> 21];
    uint32_t offset = a & bank.mask;
    if (__builtin_expect(offset + 3 <= bank.mask, 1)) {
      store_be32(bank.base + offset, value);
      return guarded_write<4>(bank.base + offset);
    }
  }
  write_long_slow(a, value);
}

}  // namespace

void write_long(uint32_t address, uint32_t value) {
  uint32_t a = address & ADDRESS_MASK;
  if (__builtin_expect(memory_watch != nullptr, 0)) return watched<plain_write_long, 4, true>(a, value);
  return plain_write_long(a, value);
}

uint8_t* host_pointer(uint32_t address) { return byte_at(address & ADDRESS_MASK); }

void fetch_bounds(uint32_t address, const uint8_t** begin, const uint8_t** end) {
  const BusWindow& bank = BankTable[(address >> 21) & 7];
  *begin = bank.base;
  *end = bank.base + bank.mask + 1;
}
