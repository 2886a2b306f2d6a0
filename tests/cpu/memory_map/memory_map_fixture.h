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
