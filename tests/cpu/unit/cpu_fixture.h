// A processor on the flat test bus, with helpers to place a program, run a
// number of instructions through the real loop and read the stack frame.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cpu/execution.h"
#include "tools/cpu_testbus/flat_bus.h"

// Counts instructions and leaves after `count`; while stopped it idles at
// most `idle_budget` counts before giving up.
struct Steps {
  long count;
  long idle_budget = 0;
  long executed_count = 0;
  void executed() { ++executed_count; }
  bool done() { return executed_count >= count; }
  bool idle() { return --idle_budget < 0; }
};

class CpuTest : public ::testing::Test {
 protected:
  // Vector v leads to HANDLERS + 4 v, a run of NOPs, so the program counter
  // right after an exception tells which vector was taken.
  static constexpr uint32_t HANDLERS = 0x4000;
  static uint32_t handler(int vector) { return HANDLERS + 4 * static_cast<uint32_t>(vector); }

  static void SetUpTestSuite() {
    flat_bus_init();
    build_decoder();
  }

  void SetUp() override {
    std::memset(flat_memory, 0, FLAT_BUS_SIZE);
    flat_written.clear();
    flat_track_writes = false;
    flat_tick_hook = nullptr;
    flat_tick_count = 0;
    cpu = CpuState{};
    CondFlags = 0;
    SpecialFlags = 0;
    PendingIrqLevel = -1;
    instruction_counter = 0;
    tick_period = 640;
    for (int v = 0; v < 64; ++v) {
      poke_long(4 * static_cast<uint32_t>(v), handler(v));
      poke(handler(v), {0x4E71, 0x4E71});
    }
    supervisor(0x2700, 0x8000);
  }

  static void poke(uint32_t address, const std::vector<uint16_t>& words) {
    for (uint16_t w : words) {
      flat_poke_word(address, w);
      address += 2;
    }
  }
  static void poke_long(uint32_t address, uint32_t v) {
    flat_poke_word(address, static_cast<uint16_t>(v >> 16));
    flat_poke_word(address + 2, static_cast<uint16_t>(v));
  }
  static uint32_t peek_long(uint32_t address) {
    return static_cast<uint32_t>(flat_peek_word(address)) << 16 | flat_peek_word(address + 2);
  }

  // Status value and active stack without the exchange that write_sr makes.
  static void supervisor(uint16_t sr, uint32_t ssp, uint32_t usp = 0x7000) {
    cpu.s = (sr >> 13) & 1;
    cpu.a[7] = cpu.s ? ssp : usp;
    cpu.other_sp = cpu.s ? usp : ssp;
    cpu.sr = sr;
    write_sr();
    SpecialFlags = 0;
  }

  static void start_at(uint32_t pc) { jump_to(pc); }

  static long run(long instructions) {
    Steps steps{instructions};
    execute(steps);
    return steps.executed_count;
  }

  static uint16_t pushed_sr() { return flat_peek_word(cpu.a[7]); }
  static uint32_t pushed_pc() { return peek_long(cpu.a[7] + 2); }
  static uint16_t status() {
    compose_sr();
    return cpu.sr;
  }
};
