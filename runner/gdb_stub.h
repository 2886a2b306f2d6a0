// The gdb stub: one debugger at a time on a loopback socket, stopping and
// resuming the calculator as it asks. Nothing of it runs without --gdb.
#pragma once
#include <string>

struct GdbStubHooks {
  // Called about every 10 ms while the calculator is stopped: keeps the
  // window and the script going (redraw, close, signals, wall-clock waits).
  void (*while_stopped)();
  // The debugger kills: end as "end without saving" does. Without it the
  // debugger is only let go.
  void (*kill)();
};
extern GdbStubHooks gdb_stub_hooks;

// Listens on 127.0.0.1:port; false with the reason.
bool gdb_stub_listen(int port, std::string* error);
// Takes an already connected socket as the debugger's (the tests' way in);
// the calculator stops at the next gdb_stub_poll.
void gdb_stub_attach(int fd);
// From the tick's frame work: a new debugger stops the calculator; the
// interrupt byte too; a second connection is closed at once.
void gdb_stub_poll();
// True while a debugger is attached.
bool gdb_stub_attached();
