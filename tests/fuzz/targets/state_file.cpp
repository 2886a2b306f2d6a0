// The state-file loader on any file, the gzip layer included: it must
// refuse or apply, never read or write outside the machine's buffers.
#include <sys/mman.h>

#include "cpu/state.h"
#include "fuzz_support.h"
#include "machine/state_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::machine_once();
  static int memory_file = memfd_create("state", MFD_CLOEXEC);
  if (memory_file < 0) std::abort();
  if (ftruncate(memory_file, 0) != 0 || pwrite(memory_file, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  lseek(memory_file, 0, SEEK_SET);
  int fd = dup(memory_file);
  if (load_machine_state_fd(fd) == 0) {
    // An applied state leaves only event bits a save can hold.
    if (SpecialFlags & ~(SF_STOPPED | SF_IRQ_CHECK | SF_TRACE_ARMED | SF_TRACE_DUE | SF_IRQ_NOW | SF_ADDRESS_ERROR))
      __builtin_trap();
  } else if (!state_refusal_reason()) {
    __builtin_trap();  // every refusal of an open file says why
  }
  return 0;
}
