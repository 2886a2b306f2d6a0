// gdb's packets on the calculator: the input is a byte stream from the
// debugger, fed in pieces of varying size to the framing and the commands,
// which read and write the processor's registers and the machine's memory.
// Nothing may reach host memory outside the machine's buffers, and what
// waits to be sent stays bounded.
#include <cstdlib>
#include <cstring>

#include "cpu/state.h"
#include "fuzz_support.h"
#include "runner/gdb_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::processor_once();
  static GdbSession session;
  gdb_session_reset(session);
  std::memset(ram_buffer, 0, ram_size);
  std::memset(IoRegisters, 0, IO_REGISTER_COUNT);
  cpu = CpuState{};
  cpu.s = 1;
  cpu.a[7] = 0x8000;
  jump_to(0x4000);
  SpecialFlags = 0;
  if (size == 0) return 0;
  // The first byte sets the size of the pieces, as reads of a socket cut them.
  size_t piece = 1 + data[0] % 64;
  ++data;
  --size;
  while (size > 0) {
    size_t n = size < piece ? size : piece;
    size_t used = 0;
    while (used < n) {
      used += gdb_receive(session, data + used, n - used);
      if (session.out.size() > GDB_OUT_LIMIT + 4) std::abort();
      if (session.breakpoint_count > GDB_MAX_BREAKPOINTS || session.watchpoint_count > GDB_MAX_WATCHPOINTS)
        std::abort();
      if (session.overrun) return 0;  // the stub closes the connection here
      // The stub would run or let go; here the next packet simply follows.
      session.action = GdbAction::Stay;
      session.interrupt = false;
      if (session.out.size() > GDB_OUT_LIMIT / 2) session.out.clear();  // as if sent
    }
    data += n;
    size -= n;
  }
  return 0;
}
