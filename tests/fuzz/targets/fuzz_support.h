// What the fuzz targets share: a scratch folder of their own, files written
// from the input, and a machine set up once.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cpu/execution.h"
#include "machine/front_end_hooks.h"
#include "machine/io_ports.h"
#include "machine/link_port.h"
#include "machine/memory.h"
#include "machine/startup.h"

namespace fuzz {

// One folder per process, made on first use (libFuzzer's workers each have
// one), in memory where the system offers it: the targets write a file for
// every input.
inline const std::string& scratch() {
  static std::string dir = [] {
    std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/pocket92-fuzz-XXXXXX" : "/tmp/pocket92-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern;
  }();
  return dir;
}

inline std::string write_file(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = scratch() + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  close(fd);
  return path;
}

// The calculator's memory and ports, the tick without frame work.
inline void machine_once() {
  static bool done = false;
  if (done) return;
  done = true;
  if (!setup_memory(256, 1048576)) std::abort();
  front_end_hooks = {};
}

// The same, ready to run: the decoder built and the link on no device.
inline void processor_once() {
  static bool done = false;
  if (done) return;
  done = true;
  machine_once();
  build_decoder();
  link_open("/nonexistent-pocket92-fuzz/ti");
}

// Runs the processor for at most `instructions`; stopped, the run is over.
inline void run_for(uint64_t instructions) {
  struct Bounded {
    uint64_t left;
    void executed() { --left; }
    bool done() { return left == 0; }
    bool idle() { return true; }
  } until{instructions};
  execute(until);
}

}  // namespace fuzz
