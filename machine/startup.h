// Preparing the machine from the data directory, and the two resets.
#pragma once
#include <cstdint>

#include "files/data_directory.h"

struct MachineConfig {
  int ram_kb;
  uint32_t rom_size;
  char rom_path[PATH_CAPACITY];
  char memory_file_path[PATH_CAPACITY];
  char link_device_path[PATH_CAPACITY];
  int tick_period;
};
extern MachineConfig machine_config;

// Set once prepare_machine has succeeded: from then on there is a state to save.
extern bool machine_started;

constexpr uint32_t start_address_marker = 0xCCCCCCCC;

// Reads the ROM, sets up memory, the decoder, the LCD and the link, and
// restores the memory file (or resets from the ROM). False, with the message
// printed, when the ROM is missing or unusable or memory cannot be had.
bool prepare_machine();
void reset_processor();
void reset_from_rom();
