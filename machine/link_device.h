// What lies behind the link device path, opened so that the calculator
// never reads back its own bytes, nor a previous run's:
//   a terminal (a serial adapter, a pty from socat): read and written, in raw mode;
//   a Unix-domain socket: connected to, read and written;
//   a FIFO: written only; bytes for the calculator come from PATH.in;
//   a plain file, or nothing yet: this run's output is captured there (the
//   file starts empty), never read; input may come from PATH.in;
//   anything else (another device): read and written as it is.
// PATH.in, where it is used, may be a FIFO or a plain file read from its start.
// Nothing here ever waits: a byte the device cannot take now is dropped.
#pragma once
#include <cstdint>

enum LinkDeviceKind : uint8_t {
  LINK_DEVICE_NONE,
  LINK_DEVICE_TERMINAL,
  LINK_DEVICE_SOCKET,
  LINK_DEVICE_FIFO,
  LINK_DEVICE_CAPTURE,
  LINK_DEVICE_OTHER,
};

// Closes what was open, then opens path by its kind; a path that cannot be
// used is named on standard error and the link stays idle.
LinkDeviceKind link_device_open(const char* path);
// Gives a terminal its own settings back and closes everything.
void link_device_close();
// True when a byte arrived.
bool link_device_read(uint8_t* byte);
void link_device_write(uint8_t byte);
// Where the calculator's bytes come from, -1 for nowhere; asked at every
// tick, so inline.
extern int link_input_fd;
inline bool link_device_has_input() { return link_input_fd >= 0; }
