// The browser's listing and its one sort order on any file names: the
// input, split at zero bytes, names the files and folders of a fresh folder.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "fuzz_support.h"
#include "files/file_listing.h"

namespace {

int classify(const char* name) { return std::strlen(name) & 1; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dir = fuzz::scratch() + "/list";
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  if (mkdir(dir.c_str(), 0700) != 0) std::abort();
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] != 0) continue;
    std::string name(reinterpret_cast<const char*>(data + start), i - start);
    start = i + 1;
    if (name.empty() || name.size() > 255 || name.find('/') != std::string::npos || name == "." || name == "..")
      continue;
    std::string path = dir + "/" + name;
    if (name[0] & 1)
      mkdir(path.c_str(), 0700);
    else
      close(open(path.c_str(), O_WRONLY | O_CREAT, 0600));
  }
  int count = list_directory(dir.c_str(), classify, 1);
  if (count < 1 || count > LISTING_CAPACITY) __builtin_trap();
  for (int i = 2; i < count; ++i)
    if (compare_entries(*ListingOrder[i - 1], *ListingOrder[i]) > 0) __builtin_trap();
  char* names[64];
  int n = list_subdirectories(dir.c_str(), 64, names);
  for (int i = 0; i < n; ++i) {
    if (!names[i] || names[i][0] == '.') __builtin_trap();
    std::free(names[i]);
  }
  return 0;
}
