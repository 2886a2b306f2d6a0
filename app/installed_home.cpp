/*
 * Finds the running executable through /proc/self/exe, judges by the folders around it whether it
 * is installed, then creates, seeds and enters a data directory. Success changes the working
 * directory of the whole process, which relative paths used later depend on.
 */
#include "app/installed_home.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int enter_installed_home(FILE* err) {
  std::error_code error;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return 0;
  // /usr/bin/pocket92 gives /usr/share/pocket92.
  fs::path share = program.parent_path().parent_path() / "share" / "pocket92";
  if (program.parent_path().filename() != "bin" || !fs::exists(share / "menu.png", error)) return 0;

  fs::path home;
  // A variable set but empty counts as unset.
  if (const char* given = std::getenv("POCKET92_HOME"); given && *given) {
    home = given;
  } else if (const char* user = std::getenv("HOME"); user && *user) {
    home = fs::path(user) / ".local" / "share" / "pocket92";
  } else {
    std::fprintf(err, "pocket92: neither POCKET92_HOME nor HOME is set: no data directory\n");
    return -1;
  }
  fs::create_directories(home, error);
  if (!error) fs::copy(share, home, fs::copy_options::recursive | fs::copy_options::skip_existing, error);
  if (error || chdir(home.c_str()) != 0) {
    std::fprintf(err, "pocket92: cannot prepare the data directory %s: %s\n", home.c_str(),
                 error ? error.message().c_str() : "cannot enter it");
    return -1;
  }
  return 1;
}
