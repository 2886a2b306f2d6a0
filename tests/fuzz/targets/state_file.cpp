// The state-file loader on any file, the gzip layer included: it must
// refuse or apply, never read or write outside the machine's buffers.
//
// Random bytes almost never make a file of the one right length, and a
// changed byte of a compressed file fails its CRC, so the applying half
// would go untested. An input that starts with 0xFF therefore becomes a
// plain state file of the right size instead: its next 144 bytes are the
// ports, the processor record, the timer and the event bits, the rest
// fills the start of the RAM. An applied state then runs for a while, so a
// restored program counter, stack or status that the loader let through
// must also stay within the machine.
#include <sys/mman.h>

#include <cstring>
#include <vector>

#include "cpu/byte_order.h"
#include "cpu/state.h"
#include "fuzz_support.h"
#include "machine/state_files.h"

namespace {

constexpr uint8_t BUILT_STATE = 0xFF;
constexpr size_t TAIL = STATE_FILE_OVERHEAD - 4;

void write_memory_file(int fd, const uint8_t* data, size_t size) {
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  lseek(fd, 0, SEEK_SET);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::processor_once();
  static int memory_file = memfd_create("state", MFD_CLOEXEC);
  if (memory_file < 0) std::abort();
  const bool built = size > 0 && data[0] == BUILT_STATE;
  if (built) {
    static std::vector<uint8_t> image;
    image.assign(4 + ram_size + TAIL, 0);
    put_le32(image.data(), ram_size);
    size_t tail = size - 1 < TAIL ? size - 1 : TAIL;
    std::memcpy(image.data() + 4 + ram_size, data + 1, tail);
    size_t ram_part = size - 1 - tail < ram_size ? size - 1 - tail : ram_size;
    std::memcpy(image.data() + 4, data + 1 + tail, ram_part);
    write_memory_file(memory_file, image.data(), image.size());
  } else {
    write_memory_file(memory_file, data, size);
  }
  std::memset(rom_buffer, 0x4E, rom_size);  // NOPs (0x4E71) and friends
  int fd = dup(memory_file);
  if (load_machine_state_fd(fd) == 0) {
    // An applied state leaves only event bits a save can hold.
    if (SpecialFlags & ~(SF_STOPPED | SF_IRQ_CHECK | SF_TRACE_ARMED | SF_TRACE_DUE | SF_IRQ_NOW | SF_ADDRESS_ERROR))
      __builtin_trap();
    PendingIrqLevel = -1;
    fuzz::run_for(2000);
  } else if (!state_refusal_reason()) {
    __builtin_trap();  // every refusal of an open file says why
  } else if (built) {
    __builtin_trap();  // a file of the right size and RAM size is applied
  }
  return 0;
}
