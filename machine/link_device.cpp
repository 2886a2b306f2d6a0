#include "machine/link_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/data_directory.h"
#include "files/data_file.h"

int link_input_fd = -1;

namespace {

int& input_fd = link_input_fd;
int output_fd = -1;
LinkDeviceKind kind = LINK_DEVICE_NONE;
int terminal_fd = -1;
termios terminal_settings;

constexpr int OPEN_FLAGS = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

void report(const char* path, const char* what) {
  std::fprintf(stderr, "pocket92: the link device \"%s\" %s; the link stays idle\n", path, what);
}

// The descriptor if it still is of the kind that stat saw, else -1.
int keep_if(int fd, mode_t type) {
  struct stat status;
  if (fd >= 0 && (fstat(fd, &status) != 0 || (status.st_mode & S_IFMT) != type)) {
    close(fd);
    return -1;
  }
  return fd;
}

// The calculator's input for the one-way kinds.
void open_input_beside(const char* path) {
  std::string in = std::string(path) + ".in";
  struct stat status;
  if (stat(in.c_str(), &status) != 0) return;
  mode_t type = status.st_mode & S_IFMT;
  if (type != S_IFIFO && type != S_IFREG) {
    std::fprintf(stderr, "pocket92: \"%s\" is neither a FIFO nor a file; the calculator gets no input\n", in.c_str());
    return;
  }
  input_fd = keep_if(open(in.c_str(), O_RDONLY | OPEN_FLAGS), type);
  // Bytes read back from the capture would be the calculator's own.
  struct stat out_status;
  if (input_fd >= 0 && output_fd >= 0 && fstat(input_fd, &status) == 0 && fstat(output_fd, &out_status) == 0 &&
      status.st_dev == out_status.st_dev && status.st_ino == out_status.st_ino) {
    std::fprintf(stderr, "pocket92: \"%s\" is the link device's own capture; the calculator gets no input\n", in.c_str());
    close(input_fd);
    input_fd = -1;
  }
}

// A capture is created or emptied only inside the data directory: a link
// under the device's name that leads elsewhere, or to nothing, is not
// followed. False (and named) when it may not be.
bool capture_allowed(const char* path) {
  struct stat status;
  if (lstat(path, &status) != 0 || !S_ISLNK(status.st_mode)) return true;
  char* target = realpath(path, nullptr);
  if (!target) {
    report(path, "is a link to nothing, and no file is created through it");
    return false;
  }
  bool inside = lies_inside(target, HomeDir);
  std::free(target);
  if (!inside) report(path, "is a link leading outside the data directory, and is not emptied through");
  errno = ENOENT;  // named already
  return inside;
}

bool open_terminal_or_device(const char* path) {
  int fd = keep_if(open(path, O_RDWR | OPEN_FLAGS), S_IFCHR);
  if (fd < 0) return false;
  input_fd = output_fd = fd;
  kind = LINK_DEVICE_OTHER;
  if (tcgetattr(fd, &terminal_settings) == 0) {
    // Bytes, not lines: no echo, no line editing, no signals, no translation.
    termios raw = terminal_settings;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) terminal_fd = fd;
    kind = LINK_DEVICE_TERMINAL;
  }
  return true;
}

bool connect_socket(const char* path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (std::strlen(path) >= sizeof address.sun_path) {
    report(path, "has too long a path for a socket");
    return false;
  }
  std::strcpy(address.sun_path, path);
  // A local socket connects at once or refuses (EAGAIN when its listener's
  // queue is full), so even the connection never waits.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::string why = std::string("cannot be connected to: ") + std::strerror(errno);
    close(fd);
    report(path, why.c_str());
    return false;
  }
  input_fd = output_fd = fd;
  kind = LINK_DEVICE_SOCKET;
  return true;
}

bool open_fifo(const char* path) {
  // Read-write, though it is never read: the open does not wait for a
  // reader, and what is written waits in the pipe until one comes.
  output_fd = keep_if(open(path, O_RDWR | OPEN_FLAGS), S_IFIFO);
  if (output_fd < 0) return false;
  kind = LINK_DEVICE_FIFO;
  open_input_beside(path);
  return true;
}

bool open_capture(const char* path) {
  if (!capture_allowed(path)) return false;
  struct stat status;
  // No link checked above: none may appear under the name meanwhile.
  int no_link = lstat(path, &status) == 0 && S_ISLNK(status.st_mode) ? 0 : O_NOFOLLOW;
  output_fd = keep_if(open(path, O_WRONLY | O_CREAT | O_TRUNC | OPEN_FLAGS | no_link, 0700), S_IFREG);
  if (output_fd < 0) return false;
  kind = LINK_DEVICE_CAPTURE;
  open_input_beside(path);
  return true;
}

}  // namespace

LinkDeviceKind link_device_open(const char* path) {
  link_device_close();
  // A reader that went away must not end the program.
  signal(SIGPIPE, SIG_IGN);
  struct stat status;
  bool opened = false;
  if (stat(path, &status) != 0) {
    // Nothing there yet: capture this run's output, if the folder exists.
    opened = errno == ENOENT && open_capture(path);
  } else if (S_ISREG(status.st_mode)) {
    opened = open_capture(path);
  } else if (S_ISCHR(status.st_mode)) {
    opened = open_terminal_or_device(path);
  } else if (S_ISSOCK(status.st_mode)) {
    return connect_socket(path) ? kind : LINK_DEVICE_NONE;
  } else if (S_ISFIFO(status.st_mode)) {
    opened = open_fifo(path);
  } else {
    report(path, S_ISDIR(status.st_mode) ? "is a directory" : "is of a kind the link cannot use");
    return LINK_DEVICE_NONE;
  }
  if (!opened && errno != ENOENT) report(path, "cannot be opened");
  return opened ? kind : LINK_DEVICE_NONE;
}

void link_device_close() {
  if (terminal_fd >= 0) tcsetattr(terminal_fd, TCSANOW, &terminal_settings);
  if (input_fd >= 0) close(input_fd);
  if (output_fd >= 0 && output_fd != input_fd) close(output_fd);
  input_fd = output_fd = terminal_fd = -1;
  kind = LINK_DEVICE_NONE;
}

bool link_device_read(uint8_t* byte) { return input_fd >= 0 && read(input_fd, byte, 1) == 1; }

void link_device_write(uint8_t byte) {
  if (output_fd >= 0 && write(output_fd, &byte, 1) != 1) {
    // The device could not take it now: dropped.
  }
}

