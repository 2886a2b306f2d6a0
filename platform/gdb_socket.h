// The debugger's connection: a TCP socket on the loopback address only,
// never blocking the emulation.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Listens on 127.0.0.1:port; the descriptor, or -1 with the reason.
int gdb_listen(int port, std::string* error);
// A waiting connection, non-blocking, or -1 when there is none.
int gdb_accept(int listener);
// Bytes read (up to size), 0 when none are waiting, -1 when the connection
// is closed or broken.
long gdb_read(int fd, uint8_t* data, size_t size);
// Bytes written without waiting (perhaps 0), -1 when the connection is
// broken.
long gdb_write(int fd, const char* data, size_t size);
// Waits up to timeout_ms for input on fd.
void gdb_wait_input(int fd, int timeout_ms);
void gdb_close(int fd);
