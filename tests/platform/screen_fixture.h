// A private copy of the build's data folder, entered as the working
// directory, and the screen opened in it under SDL's dummy driver as the
// program opens it (the splash, the key layout, the keyboard's skin).
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/program_start.h"
#include "platform/screen.h"
#include "machine/startup.h"

namespace host_test {

// Removes the copy when the test program ends; not when a death test's
// child process exits.
struct DataCopy {
  std::string path;
  pid_t owner = 0;
  ~DataCopy() {
    if (path.empty() || getpid() != owner) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

inline const std::string& data_copy() {
  static DataCopy copy;
  if (copy.path.empty()) {
    char pattern[] = "/tmp/pocket92-host-test-XXXXXX";
    if (!mkdtemp(pattern)) std::abort();
    copy.path = pattern;
    copy.owner = getpid();
    std::filesystem::copy(POCKET92_BUILD_DIR "/data", copy.path, std::filesystem::copy_options::recursive);
  }
  return copy.path;
}

// Works in the data copy: the pictures load from there and HomeDir is ".".
inline void enter_data_copy() {
  if (chdir(data_copy().c_str()) != 0) std::abort();
  std::strcpy(HomeDir, ".");
}

inline void open_screen() {
  static bool opened = false;
  enter_data_copy();
  if (!opened) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    start_screen();
    opened = true;
  }
}

inline Colour pixel(int x, int y) { return *pixel_at(x, y); }

}  // namespace host_test
