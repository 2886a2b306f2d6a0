// The console's processor clock. Only the handheld build touches registers;
// everywhere else the requested value is only recorded.
#pragma once
#include <cstdint>

constexpr int32_t CPU_CLOCK_DEFAULT = 336;
constexpr int32_t CPU_CLOCK_MIN = 224;
constexpr int32_t CPU_CLOCK_MAX = 432;

void open_clock_registers();
void restore_clock_on_exit();

// Within 224..432 MHz and different from the current clock: becomes the
// current clock and the registers (when mapped) are programmed. Else nothing.
void request_cpu_clock(int32_t mhz);
int32_t current_cpu_clock();

// What the registers receive for a clock of hz.
struct ClockRegisterValues {
  uint32_t divider;      // clock block 0x6C
  uint32_t control;      // clock block 0x00
  uint32_t pll;          // clock block 0x10
  uint16_t refresh;      // memory controller 0x8C and 0x88
};
ClockRegisterValues clock_register_values(uint32_t hz);

constexpr uint32_t CLOCK_BLOCK_SIZE = 0x80;
constexpr uint32_t MEMORY_CONTROLLER_BLOCK_SIZE = 0x90;

// Points the clock control at two register blocks (the /dev/mem mappings on
// the handheld, plain memory in tests); null pointers detach them.
void attach_clock_registers(volatile uint8_t* clock_block, volatile uint8_t* memory_controller_block);

// How often the registers have been programmed in this run.
int clock_programming_count();
