// gdb's remote serial protocol over the emulated calculator: the packet
// framing and the commands, on the processor's registers and the machine's
// memory. No sockets here: bytes go in, bytes to send come out, and the
// caller (app/gdb_stub) runs or stops the calculator as the commands ask.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The largest packet taken whole, announced to gdb as its PacketSize.
constexpr size_t GDB_PACKET_SIZE = 4096;
constexpr int GDB_MAX_BREAKPOINTS = 64;
constexpr int GDB_MAX_WATCHPOINTS = 16;
// More bytes than this waiting to be sent: the debugger does not read, and
// the session is over (s.overrun).
constexpr size_t GDB_OUT_LIMIT = 65536;

// gdb's own signal numbers, used in the stop replies.
enum : int { GDB_SIGINT = 2, GDB_SIGILL = 4, GDB_SIGTRAP = 5, GDB_SIGFPE = 8, GDB_SIGBUS = 10, GDB_SIGSEGV = 11 };

enum class GdbStop : uint8_t { Attach, Interrupt, Breakpoint, Step, Watch, Exception };

// What the last command asks of the calculator.
enum class GdbAction : uint8_t {
  Stay,      // keep as it is (stopped: wait for the next packet)
  Continue,  // run until something stops it
  Step,      // one instruction and whatever its boundary takes
  Detach,    // run on without the debugger
  Kill,      // end the program as the exit dialog's "end without saving"
};

enum GdbWatchType : uint8_t { GDB_WATCH_WRITE = 2, GDB_WATCH_READ = 3, GDB_WATCH_ACCESS = 4 };

struct GdbWatchpoint {
  uint32_t address;  // 24-bit
  uint32_t length;   // 1 or more
  uint8_t type;      // GdbWatchType
};

struct GdbSession {
  // Framing of the packet being received.
  enum : uint8_t { IDLE, DATA, ESCAPE, SUM_HIGH, SUM_LOW } state = IDLE;
  uint8_t packet[GDB_PACKET_SIZE];
  size_t length = 0;
  bool overflow = false;  // more data than GDB_PACKET_SIZE: answered with an error
  uint8_t sum = 0;        // of the data as received
  uint8_t checksum = 0;   // as sent

  std::string out;         // bytes to send
  std::string last_reply;  // a whole framed reply, sent again on '-'

  uint32_t breakpoints[GDB_MAX_BREAKPOINTS];
  int breakpoint_count = 0;
  GdbWatchpoint watchpoints[GDB_MAX_WATCHPOINTS];
  int watchpoint_count = 0;

  // Why the calculator last stopped.
  GdbStop stop = GdbStop::Attach;
  int stop_signal = GDB_SIGTRAP;
  uint32_t watch_address = 0;
  uint8_t watch_type = GDB_WATCH_WRITE;

  GdbAction action = GdbAction::Stay;
  bool interrupt = false;  // the interrupt byte 0x03 came
  bool overrun = false;    // s.out passed GDB_OUT_LIMIT: close the connection
};

// Starts a session afresh for a new connection.
void gdb_session_reset(GdbSession& s);

// Takes received bytes: acknowledges or refuses each packet and answers it
// into s.out. Stops after a packet whose command sets s.action to anything
// but Stay, or after the interrupt byte (s.interrupt), and returns how many
// bytes it consumed; the caller acts and feeds the rest. Also stops when
// s.overrun is set.
size_t gdb_receive(GdbSession& s, const uint8_t* data, size_t size);

// The calculator has stopped: note why and send the stop reply.
void gdb_report_stop(GdbSession& s, GdbStop why, int signal = GDB_SIGTRAP, uint32_t watch_address = 0,
                     uint8_t watch_type = GDB_WATCH_WRITE);
// Notes the stop without a reply (gdb asks with '?' after connecting).
void gdb_note_stop(GdbSession& s, GdbStop why, int signal = GDB_SIGTRAP);

// The stop reply of the last stop, e.g. "T05thread:1;swbreak:;".
std::string gdb_stop_reply(const GdbSession& s);

// The signal gdb is told for an exception vector the calculator is about
// to take, or 0 for those that are the program's own business (traps,
// trace, interrupts).
int gdb_signal_for_vector(int vector);

bool gdb_breakpoint_at(const GdbSession& s, uint32_t address);
// The watchpoint an access of `size` bytes at `address` meets, or null.
const GdbWatchpoint* gdb_watchpoint_hit(const GdbSession& s, uint32_t address, uint32_t size, bool write);
