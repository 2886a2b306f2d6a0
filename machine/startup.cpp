#include "machine/startup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cpu/state.h"
#include "files/data_file.h"
#include "machine/lcd.h"
#include "machine/link_port.h"
#include "machine/memory.h"
#include "machine/state_files.h"

MachineConfig machine_config;
bool machine_started = false;

namespace {

// A state that cannot be restored is kept under another name, so that the
// next save does not replace what might still be recovered.
void restore_or_set_aside(const char* path) {
  if (load_machine_state(path) == 0) return;
  reset_from_rom();
  const char* reason = state_refusal_reason();
  if (!reason) return;  // no state yet: a fresh start
  // Only a file can hold a state worth keeping; a FIFO or a directory there
  // stays, and the saves refuse it too.
  struct stat status;
  std::string moved;
  if (lstat(path, &status) == 0 && S_ISREG(status.st_mode) && move_state_aside(path, &moved) == 0)
    std::fprintf(stderr, "pocket92: \"%s\" was not restored: %s; it is kept as \"%s\"\n", path, reason,
                 moved.c_str());
  else
    std::fprintf(stderr, "pocket92: \"%s\" was not restored: %s\n", path, reason);
}

}  // namespace

bool prepare_machine() {
  MachineConfig& config = machine_config;
  data_path(config.rom_path, "ti92.rom");
  data_path(config.memory_file_path, "ti92.mem");
  data_path(config.link_device_path, "dev/ti");
  config.ram_kb = 256;
  config.tick_period = 640;
  tick_period = config.tick_period;

  const char* reason = nullptr;
  int rom = open_regular_file(config.rom_path, &reason);
  if (rom < 0 && errno == ENOENT) {
    std::fprintf(stderr, "**Error: Cant find \"%s\"!\n", config.rom_path);
    return false;
  }
  struct stat status;
  if (rom < 0 || fstat(rom, &status) != 0) {
    std::fprintf(stderr, "**Error: Cannot read \"%s\": %s\n", config.rom_path, reason ? reason : std::strerror(errno));
    if (rom >= 0) close(rom);
    return false;
  }
  long size = static_cast<long>(status.st_size);
  if (size != 1048576 && size != 2097152) {
    std::fprintf(stderr, "**Error: Illegal romsize. Must be 1Mb or 2Mb.\n");
    close(rom);
    return false;
  }
  config.rom_size = static_cast<uint32_t>(size);

  if (!setup_memory(config.ram_kb, config.rom_size)) {
    std::fprintf(stderr, "**Error: Could not initialize memory.\n");
    close(rom);
    return false;
  }

  build_decoder();

  // A short read leaves the rest of the buffer zero.
  for (uint32_t done = 0; done < config.rom_size;) {
    ssize_t got = read(rom, rom_buffer + done, config.rom_size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  close(rom);

  setup_lcd();
  set_lcd_source(ram_buffer);
  link_open(config.link_device_path);

  restore_or_set_aside(config.memory_file_path);

  machine_started = true;
  return true;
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
  map_bank(0, rom_buffer, rom_size - 1);
  reset_processor();
  map_bank(0, ram_buffer, ram_size - 1);
}
