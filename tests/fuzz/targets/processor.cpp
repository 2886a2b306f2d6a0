// The processor on any program: the input fills the start of the ROM (its
// vectors and code) and of the RAM, and runs for a bounded number of
// instructions through the calculator's real memory map and tick. Nothing
// may reach host memory outside the machine's buffers.
#include <cstring>

#include "cpu/state.h"
#include "fuzz_support.h"
#include "machine/startup.h"

namespace {

constexpr uint64_t INSTRUCTIONS = 4000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::processor_once();
  std::memset(rom_buffer, 0x4E, rom_size);  // NOPs (0x4E71) and friends
  std::memset(ram_buffer, 0, ram_size);
  std::memset(IoRegisters, 0, IO_REGISTER_COUNT);
  size_t rom_part = size < 65536 ? size : 65536;
  std::memcpy(rom_buffer, data, rom_part);
  std::memcpy(ram_buffer, data, size < ram_size ? size : ram_size);
  SpecialFlags = 0;
  PendingIrqLevel = -1;
  reset_from_rom();
  fuzz::run_for(INSTRUCTIONS);
  return 0;
}
