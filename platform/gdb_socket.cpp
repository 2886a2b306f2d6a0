/*
 * Carries a debugger connection over TCP without blocking: gdb_listen opens the port, gdb_accept
 * takes a client from it, and gdb_read and gdb_write move bytes. Both return a positive count for
 * progress, 0 for try again later and -1 for a finished connection; gdb_wait_input provides the
 * pause between tries.
 */
#include "platform/gdb_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int gdb_listen(int port, std::string* error) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  int on = 1;
  // Lets a restarted program bind the port while old connections linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // The loopback only: the debugger can read and change all of the
  // calculator, so nobody else on the network may reach it.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    *error = std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
}

int gdb_accept(int listener) {
  int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

long gdb_read(int fd, uint8_t* data, size_t size) {
  ssize_t n = recv(fd, data, size, MSG_DONTWAIT);
  if (n > 0) return n;
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  // recv's 0 means the peer has closed, so it ends here as -1; size must therefore not be 0.
  return -1;
}

long gdb_write(int fd, const char* data, size_t size) {
  // May send only part of the data, so the caller must resend the rest. MSG_NOSIGNAL turns a
  // vanished peer into an error instead of a SIGPIPE.
  ssize_t n = send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (n >= 0) return n;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

void gdb_wait_input(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, timeout_ms);
}

void gdb_close(int fd) {
  if (fd >= 0) close(fd);
}
