// Directory listings shared by the file browser and the skin list.
#include "files/file_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/data_directory.h"
#include "files/data_file.h"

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

// Entries a listing found but had no room for.
int left_out = 0;
const char* failure = nullptr;

// The name as shown: a directory read from the disk gets a "/", ".." does not.
void add_entry(const char* name, bool is_directory, const char* suffix) {
  BrowserEntry& entry = ListingEntries[ListingCount];
  entry.is_directory = is_directory;
  entry.outside_link = entry.note = false;
  std::snprintf(entry.name, sizeof entry.name, "%s%s", name, suffix);
  ListingOrder[ListingCount] = &entry;
  ++ListingCount;
}

enum EntryKind { ENTRY_FILE, ENTRY_DIRECTORY, ENTRY_OUTSIDE_LINK };

// A folder, a link to a folder (inside the data directory a folder too), or
// anything else. Some file systems do not report entry types; the file
// itself is asked then, and for every link.
EntryKind entry_kind(const char* dir, const dirent* entry) {
  if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return entry->d_type == DT_DIR ? ENTRY_DIRECTORY : ENTRY_FILE;
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  path += entry->d_name;
  struct stat status;
  if (stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return ENTRY_FILE;
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return ENTRY_DIRECTORY;
  char* target = realpath(path.c_str(), nullptr);
  bool inside = target && lies_inside(target, HomeDir);
  std::free(target);
  return inside ? ENTRY_DIRECTORY : ENTRY_OUTSIDE_LINK;
}

// Adds the entries of dir while the listing holds fewer than limit entries,
// counting in left_out those that find no room; files are kept only when
// classify gives the wanted class (none without classify, nor links that
// lead outside).
void read_directory(const char* dir, int limit, FileClassifier classify, int wanted_class) {
  left_out = 0;
  failure = nullptr;
  DIR* handle = opendir(dir);
  if (!handle) {
    failure = std::strerror(errno);
    return;
  }
  while (const dirent* entry = readdir(handle)) {
    if (entry->d_name[0] == '.') continue;
    EntryKind kind = entry_kind(dir, entry);
    bool kept = kind == ENTRY_DIRECTORY || (classify && (kind == ENTRY_OUTSIDE_LINK || classify(entry->d_name) == wanted_class));
    if (!kept) continue;
    if (ListingCount >= limit) {
      ++left_out;
      continue;
    }
    if (kind == ENTRY_DIRECTORY) {
      add_entry(entry->d_name, true, "/");
    } else if (kind == ENTRY_OUTSIDE_LINK) {
      add_entry(entry->d_name, false, "@");
      ListingEntries[ListingCount - 1].outside_link = true;
    } else {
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
  // The last row stays free for the note of what did not fit.
  read_directory(dir, LISTING_CAPACITY - 1, classify, wanted_class);
  sort_listing(root ? 0 : 1);
  if (left_out > 0) {
    char note[64];
    std::snprintf(note, sizeof note, "\xE2\x80\xA6 %d more not shown", left_out);
    add_entry(note, false, "");
    ListingEntries[ListingCount - 1].note = true;
  }
  return ListingCount;
}

const char* listing_failure() { return failure; }

int list_subdirectories(const char* dir, int max_count, char** names) {
  clear_listing();
  read_directory(dir, std::clamp(max_count, 0, LISTING_CAPACITY), nullptr, 0);
  sort_listing(0);
  for (int i = 0; i < ListingCount; ++i) names[i] = strdup(ListingOrder[i]->name);
  return ListingCount;
}
