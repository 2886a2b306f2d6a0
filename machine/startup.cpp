#include "machine/startup.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "cpu/state.h"
#include "host/clock.h"
#include "host/screen.h"
#include "host/settings.h"
#include "machine/lcd.h"
#include "machine/link_port.h"
#include "machine/memory.h"
#include "machine/state_files.h"

char HomeDir[PATH_CAPACITY] = ".";
MachineConfig machine_config;
bool machine_started = false;

bool data_path(char* out, const char* relative) {
  int n = std::snprintf(out, PATH_CAPACITY, "%s/%s", HomeDir, relative);
  return n >= 0 && n < PATH_CAPACITY;
}

void program_start() {
  init_host_configuration();
  init_screen();
  machine_start();
}

namespace {

// Opens the ROM and returns its size, or -1 if it cannot be opened.
long rom_file_size(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return -1;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

void machine_start() {
  MachineConfig& config = machine_config;
  data_path(config.rom_path, "ti92.rom");
  data_path(config.memory_file_path, "ti92.mem");
  data_path(config.link_device_path, "dev/ti");
  config.ram_kb = 256;
  config.tick_period = 640;
  tick_period = config.tick_period;

  long size = rom_file_size(config.rom_path);
  if (size < 0) {
    std::printf("**Error: Cant find \"%s\"!\n", config.rom_path);
    shutdown_and_exit(10);
  }
  if (size != 1048576 && size != 2097152) {
    std::printf("**Error: Illegal romsize. Must be 1Mb or 2Mb.\n");
    shutdown_and_exit(10);
  }
  config.rom_size = static_cast<uint32_t>(size);

  if (!setup_memory(config.ram_kb, config.rom_size)) {
    std::printf("**Error: Could not initialize memory.\n");
    shutdown_and_exit(10);
  }

  build_decoder();

  FILE* rom = std::fopen(config.rom_path, "rb");
  if (!rom) shutdown_and_exit(100);
  // A short read leaves the rest of the buffer zero.
  size_t got = std::fread(rom_buffer, 1, config.rom_size, rom);
  (void)got;
  std::fclose(rom);

  setup_lcd();
  set_lcd_source(ram_buffer);
  link_open(config.link_device_path);

  if (load_machine_state(config.memory_file_path) != 0) reset_from_rom();

  machine_started = true;
  clear_to_emulation_background();
  run_cpu();
}

void reset_processor() {
  cpu.a[7] = read_long(0x000000);

  uint32_t start = read_long(0x000004);
  if (rom_size > 1048576) {
    for (uint32_t m = 0x12000; m < rom_size; m += 4) {
      if (read_long(m) == start_address_marker) {
        start = read_long(m + 8);
        break;
      }
    }
  }
  jump_to(start);

  cpu.s = 1;
  cpu.t = 0;
  cpu.stopped = 0;
  cpu.int_mask = 7;
  cpu.vbr = cpu.sfc = cpu.dfc = 0;
  SpecialFlags = 0;
}

void reset_from_rom() {
  BankTable[0] = {rom_buffer, rom_size - 1};
  reset_processor();
  BankTable[0] = {ram_buffer, ram_size - 1};
}

void restore_host_on_exit() {
  std::fclose(stdout);
  std::fclose(stderr);
  restore_clock_on_exit();
}
