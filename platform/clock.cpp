#include "platform/clock.h"

#include <cstdio>
#include <unistd.h>

// Only the console's own build, for its MIPS chip, touches the registers; a
// handheld configuration compiled for any other processor records values only.
#if POCKET92_HANDHELD && defined(__mips__)
#define MAPS_CLOCK_REGISTERS 1
#else
#define MAPS_CLOCK_REGISTERS 0
#endif

#if MAPS_CLOCK_REGISTERS
#include <fcntl.h>
#include <sys/mman.h>
#endif

namespace {

int32_t current_clock = CPU_CLOCK_DEFAULT;
volatile uint8_t* clock_block = nullptr;
volatile uint8_t* memory_controller_block = nullptr;
int programming_count = 0;

#if MAPS_CLOCK_REGISTERS
constexpr off_t CLOCK_BLOCK_ADDRESS = 0x10000000;
constexpr off_t MEMORY_CONTROLLER_ADDRESS = 0x13010000;
int dev_mem = -1;
void* clock_mapping = MAP_FAILED;
void* memory_controller_mapping = MAP_FAILED;
#endif

void write32(volatile uint8_t* block, uint32_t offset, uint32_t value) {
  *reinterpret_cast<volatile uint32_t*>(block + offset) = value;
}

void write16(volatile uint8_t* block, uint32_t offset, uint16_t value) {
  *reinterpret_cast<volatile uint16_t*>(block + offset) = value;
}

// The order matters to the chip: dividers, then the PLL, then the SDRAM
// refresh timing for the new bus speed.
void program_registers(uint32_t hz) {
  if (!clock_block || !memory_controller_block) return;
  ClockRegisterValues v = clock_register_values(hz);
  write32(clock_block, 0x6C, v.divider);
  write32(clock_block, 0x00, v.control);
  write32(clock_block, 0x10, v.pll);
  write16(memory_controller_block, 0x8C, v.refresh);
  write16(memory_controller_block, 0x88, v.refresh);
  ++programming_count;
}

}  // namespace

ClockRegisterValues clock_register_values(uint32_t hz) {
  ClockRegisterValues v;
  v.divider = hz / 96000000 - 1;
  v.control = 0x40022220;
  v.pll = ((hz / 6000000 - 2) << 23) | 0x120;
  uint32_t period_ns = 1000000000u / hz;
  // Past 1 GHz the period rounds to 0 ns: take the limit instead of dividing by it.
  uint32_t refresh = period_ns ? ((15625 / period_ns) >> 6) + 1 : 255;
  v.refresh = static_cast<uint16_t>(refresh > 255 ? 255 : refresh);
  return v;
}

void attach_clock_registers(volatile uint8_t* clock, volatile uint8_t* memory_controller) {
  clock_block = clock;
  memory_controller_block = memory_controller;
}

int clock_programming_count() { return programming_count; }

int32_t current_cpu_clock() { return current_clock; }

void request_cpu_clock(int32_t mhz) {
  if (mhz < CPU_CLOCK_MIN || mhz > CPU_CLOCK_MAX || mhz == current_clock) return;
  current_clock = mhz;
  program_registers(static_cast<uint32_t>(mhz) * 1000000u);
}

void open_clock_registers() {
#if MAPS_CLOCK_REGISTERS
  // Without the privilege or the chip, the clock simply stays as it is.
  dev_mem = open("/dev/mem", O_RDWR | O_SYNC);
  if (dev_mem < 0) return;
  clock_mapping = mmap(nullptr, CLOCK_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, dev_mem, CLOCK_BLOCK_ADDRESS);
  memory_controller_mapping = mmap(nullptr, MEMORY_CONTROLLER_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, dev_mem,
                                   MEMORY_CONTROLLER_ADDRESS);
  if (clock_mapping == MAP_FAILED || memory_controller_mapping == MAP_FAILED) {
    if (clock_mapping != MAP_FAILED) munmap(clock_mapping, CLOCK_BLOCK_SIZE);
    if (memory_controller_mapping != MAP_FAILED) munmap(memory_controller_mapping, MEMORY_CONTROLLER_BLOCK_SIZE);
    clock_mapping = memory_controller_mapping = MAP_FAILED;
    close(dev_mem);
    dev_mem = -1;
    return;
  }
  attach_clock_registers(static_cast<volatile uint8_t*>(clock_mapping),
                         static_cast<volatile uint8_t*>(memory_controller_mapping));
#endif
}

void restore_clock_on_exit() {
  if (current_clock != CPU_CLOCK_DEFAULT) {
    current_clock = CPU_CLOCK_DEFAULT;
    program_registers(static_cast<uint32_t>(CPU_CLOCK_DEFAULT) * 1000000u);
  }
  attach_clock_registers(nullptr, nullptr);
#if MAPS_CLOCK_REGISTERS
  if (clock_mapping != MAP_FAILED) munmap(clock_mapping, CLOCK_BLOCK_SIZE);
  if (memory_controller_mapping != MAP_FAILED) munmap(memory_controller_mapping, MEMORY_CONTROLLER_BLOCK_SIZE);
  clock_mapping = memory_controller_mapping = MAP_FAILED;
  if (dev_mem >= 0) close(dev_mem);
  dev_mem = -1;
#endif
  // The handheld is often switched off right after the program ends.
  std::fflush(nullptr);
  sync();
}
