#include "runner/gdb_stub.h"

#include "cpu/execution.h"
#include "machine/memory.h"
#include "platform/gdb_socket.h"
#include "runner/gdb_protocol.h"

GdbStubHooks gdb_stub_hooks;

namespace {

GdbSession session;
int listener = -1;
int client = -1;
bool attach_due = false;  // stop at the next poll: a debugger has just come

// Received bytes not yet taken by the protocol.
uint8_t input[4096];
size_t input_start = 0, input_end = 0;

bool stopped = false;
bool step_due = false;
// An attach or an interrupt noticed in the tick of a running processor
// stops at the boundary that follows, so that every stop of a running
// processor is at a boundary.
bool stop_due = false;
GdbStop stop_due_why = GdbStop::Attach;
bool watch_hit = false;
uint32_t watch_hit_address = 0;
uint8_t watch_hit_type = GDB_WATCH_WRITE;

void drop_client() {
  gdb_close(client);
  client = -1;
  SpecialFlags &= ~SF_DEBUGGER;
  debugger_hooks = {};
  watch_memory(nullptr);
  step_due = stop_due = watch_hit = attach_due = false;
  gdb_session_reset(session);
  input_start = input_end = 0;
}

// Sends what waits, as far as the peer takes it; false once it is gone or
// has let too much pile up.
bool flush() {
  while (!session.out.empty()) {
    long n = gdb_write(client, session.out.data(), session.out.size());
    if (n < 0) return false;
    if (n == 0) break;
    session.out.erase(0, static_cast<size_t>(n));
  }
  return !session.overrun && session.out.size() <= GDB_OUT_LIMIT;
}

// Gives the protocol what has arrived, up to a command that acts; false once
// the connection is gone.
bool take_input() {
  if (input_start == input_end) {
    long n = gdb_read(client, input, sizeof input);
    if (n < 0) return false;
    input_start = 0;
    input_end = static_cast<size_t>(n);
  }
  input_start += gdb_receive(session, input + input_start, input_end - input_start);
  return !session.overrun;
}

void on_access(uint32_t address, uint32_t size, bool write) {
  if (watch_hit || stopped) return;
  const GdbWatchpoint* w = gdb_watchpoint_hit(session, address, size, write);
  if (!w) return;
  watch_hit = true;
  // gdb finds the watchpoint by an address inside it.
  watch_hit_address = ((address - w->address) & 0xFFFFFF) < w->length ? address : w->address;
  watch_hit_type = w->type;
}

// Carries out what the last command asked; true when the calculator runs.
bool act() {
  switch (session.action) {
    case GdbAction::Stay:
      return false;
    case GdbAction::Continue:
    case GdbAction::Step:
      // The step ends at the next boundary: after one instruction, or, for
      // a stopped processor, with the interrupt that wakes it.
      step_due = session.action == GdbAction::Step;
      watch_hit = false;
      session.action = GdbAction::Stay;
      watch_memory(session.watchpoint_count ? on_access : nullptr);
      return true;
    case GdbAction::Detach:
      flush();
      drop_client();
      return true;
    case GdbAction::Kill:
      flush();
      if (gdb_stub_hooks.kill) gdb_stub_hooks.kill();
      drop_client();
      return true;
  }
  return false;
}

// One debugger at a time: a second is closed at once, whether the
// calculator runs or the first one holds it stopped.
void take_connection() {
  if (listener < 0) return;
  int fd = gdb_accept(listener);
  if (fd < 0) return;
  if (client >= 0) gdb_close(fd);
  else gdb_stub_attach(fd);
}

// The calculator stays frozen here until the debugger lets it go; the
// window and the script are kept going meanwhile.
void stop_here() {
  stopped = true;
  watch_memory(nullptr);
  unsigned rounds = 0;
  for (;;) {
    if (!take_input() || !flush()) {
      drop_client();
      break;
    }
    session.interrupt = false;  // already stopped
    if (act()) break;
    bool idle = input_start == input_end;
    if (idle) {
      take_connection();
      gdb_wait_input(client, 10);
    }
    // A debugger that sends without pause does not hold up the window.
    if ((idle || ++rounds % 256 == 0) && gdb_stub_hooks.while_stopped) gdb_stub_hooks.while_stopped();
  }
  stopped = false;
}

// An attach or an interrupt: gdb is told why (an attach only when it asks).
void note_requested_stop(GdbStop why) {
  if (why == GdbStop::Interrupt) gdb_report_stop(session, why, GDB_SIGINT);
  else gdb_note_stop(session, why);
}

void on_boundary() {
  if (client < 0) return;
  if (stop_due) {
    stop_due = false;
    step_due = false;
    note_requested_stop(stop_due_why);
  } else if (watch_hit) {
    watch_hit = false;
    step_due = false;
    gdb_report_stop(session, GdbStop::Watch, GDB_SIGTRAP, watch_hit_address, watch_hit_type);
  } else if (step_due) {
    step_due = false;
    gdb_report_stop(session, GdbStop::Step);
  } else if (session.breakpoint_count && gdb_breakpoint_at(session, current_pc())) {
    gdb_report_stop(session, GdbStop::Breakpoint);
  } else {
    return;
  }
  stop_here();
}

// Before the calculator takes the exception, so that gdb shows the faulting
// instruction; going on then takes it.
void on_exception(int vector) {
  int signal = gdb_signal_for_vector(vector);
  if (client < 0 || signal == 0) return;
  gdb_report_stop(session, GdbStop::Exception, signal);
  stop_here();
}

}  // namespace

bool gdb_stub_listen(int port, std::string* error) {
  listener = gdb_listen(port, error);
  return listener >= 0;
}

void gdb_stub_attach(int fd) {
  gdb_session_reset(session);
  client = fd;
  input_start = input_end = 0;
  debugger_hooks = {on_boundary, on_exception};
  raise_special(SF_DEBUGGER);
  attach_due = true;
}

bool gdb_stub_attached() { return client >= 0; }

void gdb_stub_poll() {
  take_connection();
  if (client < 0 || stopped) return;
  // Set again after a reset or a loaded state, which replace the flags.
  raise_special(SF_DEBUGGER);
  if (!stop_due) {
    GdbStop why = GdbStop::Attach;
    if (attach_due) {
      attach_due = false;
    } else {
      if (!take_input() || !flush()) {
        drop_client();
        return;
      }
      if (!session.interrupt) {
        act();  // a detach or a kill while running
        return;
      }
      session.interrupt = false;
      why = GdbStop::Interrupt;
    }
    stop_due = true;
    stop_due_why = why;
  }
  // A stopped processor waits for an interrupt, perhaps for ever: it stops
  // here, and its next boundary comes with that interrupt.
  if (SpecialFlags & SF_STOPPED) {
    stop_due = false;
    note_requested_stop(stop_due_why);
    stop_here();
  }
}
