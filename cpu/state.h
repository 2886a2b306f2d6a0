// Processor registers, condition flags and their saved form.
#pragma once
#include <cstddef>
#include <cstdint>

struct CpuState {
  union {
    struct {
      uint32_t d[8];
      uint32_t a[8];      // a[7] is the stack pointer of the active mode
    };
    uint32_t r[16];       // D0-D7 then A0-A7: the numbering of index fields
  };
  uint32_t other_sp;      // USP in supervisor mode, SSP in user mode
  uint16_t sr;            // valid only right after compose_sr
  uint8_t t, s, x, stopped;
  int32_t int_mask;
  uint32_t pc_base;       // 24-bit address of fetch_base
  const uint8_t* fetch_ptr;
  const uint8_t* fetch_base;
  uint32_t vbr, sfc, dfc;
};

extern CpuState cpu;

// V, C, N, Z as bytes from the lowest: one store of 0 clears all four, and
// 0xFF00FF00 selects C and Z.
extern uint32_t CondFlags;

enum : uint32_t {
  SF_STOPPED = 0x002,
  SF_IRQ_CHECK = 0x008,
  SF_TRACE_ARMED = 0x040,
  SF_TRACE_DUE = 0x080,
  SF_IRQ_NOW = 0x100,
  SF_ADDRESS_ERROR = 0x800,
};
extern uint32_t SpecialFlags;
extern int32_t PendingIrqLevel;
extern int32_t instruction_counter;
extern int32_t tick_period;

constexpr size_t PROCESSOR_STATE_RECORD_SIZE = 104;
struct ProcessorStateRecord {
  uint8_t bytes[PROCESSOR_STATE_RECORD_SIZE];  // little-endian fields
};

void compose_sr();
void write_sr();
uint32_t current_pc();
void jump_to(uint32_t address);

// Serialise and restore the processor for the state files.
void write_processor_record(ProcessorStateRecord& record);
void read_processor_record(const ProcessorStateRecord& record);

void build_decoder();
[[noreturn]] void run_cpu();
