// From process entry to the execution loop, the two resets, and the exit.
#pragma once
#include <cstdint>

constexpr int PATH_CAPACITY = 128;

// The data directory; every data path is HomeDir + "/" + a relative name.
extern char HomeDir[PATH_CAPACITY];

struct MachineConfig {
  int ram_kb;
  uint32_t rom_size;
  char rom_path[PATH_CAPACITY];
  char memory_file_path[PATH_CAPACITY];
  char link_device_path[PATH_CAPACITY];
  int tick_period;
};
extern MachineConfig machine_config;

// Forms HomeDir + "/" + relative into out; false if it did not fit (out then
// holds a truncated path that names nothing of ours).
bool data_path(char* out, const char* relative);

extern bool machine_started;

constexpr uint32_t start_address_marker = 0xCCCCCCCC;

[[noreturn]] void program_start();
[[noreturn]] void machine_start();
void reset_processor();
void reset_from_rom();
void restore_host_on_exit();
