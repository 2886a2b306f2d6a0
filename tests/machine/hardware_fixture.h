// A fresh machine for the hardware tests: memory, ports, timer, keys and a
// link with no device behind it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "cpu/state.h"
#include "machine/front_end_hooks.h"
#include "machine/io_ports.h"
#include "machine/keyboard_matrix.h"
#include "machine/link_port.h"
#include "machine/memory.h"
#include "tests/support/temp_dir.h"

class HardwareTest : public ::testing::Test {
 protected:
  void SetUp() override { fresh_machine(256); }

  void fresh_machine(int ram_kb) {
    // The machine's buffers live for the whole run; set them up once per size.
    if (!ram_buffer || ram_size != static_cast<uint32_t>(ram_kb) * 1024) {
      ASSERT_TRUE(setup_memory(ram_kb, 1048576));
    } else {
      std::memset(ram_buffer, 0, ram_size);
      std::memset(IoRegisters, 0, IO_REGISTER_COUNT);
    }
    SpecialFlags = 0;
    PendingIrqLevel = -1;
    timer_reload = 0;
    tick_count = 0;
    on_key_down = 0;
    // The tick must not open menus or sleep here.
    front_end_hooks = {};
    std::memset(KeyState, 0, sizeof KeyState);
    link_open("/nonexistent-pocket92-dir/ti");
    transfer_ever_started = false;  // a fresh machine has never sent a file
  }

  static void ticks(int n) {
    for (int i = 0; i < n; ++i) hardware_tick();
  }
};
