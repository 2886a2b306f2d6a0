// Directory listings shared by the file browser and the skin list.
#include "files/file_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

BrowserEntry ListingEntries[LISTING_CAPACITY];
BrowserEntry* ListingOrder[LISTING_CAPACITY];
int ListingCount;

namespace {

// The name as it sorts: "a".."z" upper-cased, except the second byte of a
// two-byte character (lead byte 0x81..0x9F or 0xE0..0xEF), which stays as it is.
void sort_key(const char* name, char* out) {
  size_t i = 0;
  while (name[i]) {
    const unsigned char c = name[i];
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
      out[i] = name[i];
      ++i;
      if (!name[i]) break;
      out[i] = name[i];
    } else {
      out[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : name[i];
    }
    ++i;
  }
  out[i] = 0;
}

void clear_listing() { ListingCount = 0; }

// The name as shown: a directory read from the disk gets a "/", ".." does not.
void add_entry(const char* name, bool is_directory, const char* suffix) {
  BrowserEntry& entry = ListingEntries[ListingCount];
  entry.is_directory = is_directory;
  std::snprintf(entry.name, sizeof entry.name, "%s%s", name, suffix);
  ListingOrder[ListingCount] = &entry;
  ++ListingCount;
}

// Some file systems do not report entry types; ask the file itself then.
bool entry_is_directory(const char* dir, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN) return entry->d_type == DT_DIR;
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += entry->d_name;
  struct stat status;
  return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Adds the entries of dir until the listing holds limit entries; files are
// kept only when classify gives the wanted class (none without classify).
void read_directory(const char* dir, int limit, FileClassifier classify, int wanted_class) {
  DIR* handle = opendir(dir);
  if (!handle) return;
  while (ListingCount < limit) {
    const dirent* entry = readdir(handle);
    if (!entry) break;
    if (entry->d_name[0] == '.') continue;
    if (entry_is_directory(dir, entry)) {
      add_entry(entry->d_name, true, "/");
    } else if (classify && classify(entry->d_name) == wanted_class) {
      add_entry(entry->d_name, false, "");
    }
  }
  closedir(handle);
}

void sort_listing(int first) {
  if (first >= ListingCount) return;
  std::sort(ListingOrder + first, ListingOrder + ListingCount,
            [](const BrowserEntry* a, const BrowserEntry* b) { return compare_entries(*a, *b) < 0; });
}

}  // namespace

int compare_entries(const BrowserEntry& a, const BrowserEntry& b) {
  if (a.is_directory != b.is_directory) return a.is_directory ? -1 : 1;
  char key_a[LISTING_NAME_CAPACITY];
  char key_b[LISTING_NAME_CAPACITY];
  sort_key(a.name, key_a);
  sort_key(b.name, key_b);
  // Signed bytes, so the bytes from 0x80 sort before plain ASCII.
  for (size_t i = 0;; ++i) {
    const signed char ca = key_a[i];
    const signed char cb = key_b[i];
    if (ca != cb) return ca < cb ? -1 : 1;
    if (!ca) return 0;
  }
}

int list_directory(const char* dir, FileClassifier classify, int wanted_class) {
  clear_listing();
  const bool root = std::strcmp(dir, "/") == 0;
  if (!root) add_entry("..", true, "");
  read_directory(dir, LISTING_CAPACITY, classify, wanted_class);
  sort_listing(root ? 0 : 1);
  return ListingCount;
}

int list_subdirectories(const char* dir, int max_count, char** names) {
  clear_listing();
  read_directory(dir, std::clamp(max_count, 0, LISTING_CAPACITY), nullptr, 0);
  sort_listing(0);
  for (int i = 0; i < ListingCount; ++i) names[i] = strdup(ListingOrder[i]->name);
  return ListingCount;
}
