// The processor on the calculator's own memory map, set up once: each test
// starts from a cleared RAM and a supervisor processor with every interrupt
// masked and its stack in the RAM, and runs whole instructions.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/execution.h"
#include "machine/memory.h"

class MemoryMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(setup_memory(256, 1048576));
    build_decoder();
  }
  void SetUp() override {
    std::memset(ram_buffer, 0, ram_size);
    cpu = CpuState{};
    SpecialFlags = 0;
    instruction_counter = 0;
    cpu.s = 1;
    cpu.int_mask = 7;
    cpu.a[7] = 0x3F000;
  }
  // One instruction at `code` with A0 = address.
  static void run_one_at(uint32_t code, uint16_t opcode, uint32_t address) {
    ram_buffer[code] = static_cast<uint8_t>(opcode >> 8);
    ram_buffer[code + 1] = static_cast<uint8_t>(opcode);
    cpu.a[0] = address;
    jump_to(code);
    run(1);
  }
  // n instructions; a stopped processor ends the run.
  static void run(long n) {
    struct Steps {
      long count;
      long executed_count = 0;
      void executed() { ++executed_count; }
      bool done() { return executed_count >= count; }
      bool idle() { return true; }
    } steps{n};
    execute(steps);
  }
};
