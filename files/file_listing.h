// Directory listings for the file browser and the skin list: one pair of
// shared arrays, one sort order.
#pragma once

constexpr int LISTING_CAPACITY = 2048;        // entries, ".." included
constexpr int LISTING_NAME_CAPACITY = 255 + 2;  // a name, the "/" of a directory, the zero

struct BrowserEntry {
  bool is_directory;
  // A link to a folder outside the data directory, shown with an "@" after
  // its name and never opened.
  bool outside_link;
  // The last row of a folder with more entries than the listing holds, "…
  // N more not shown": nothing to open.
  bool note;
  char name[LISTING_NAME_CAPACITY];
};

// Each listing clears and refills these; ListingOrder holds the entries in
// display order.
extern BrowserEntry ListingEntries[LISTING_CAPACITY];
extern BrowserEntry* ListingOrder[LISTING_CAPACITY];
extern int ListingCount;

// The browser's class of a file name; list_directory keeps the files whose
// class is the wanted one.
using FileClassifier = int (*)(const char* name);

// The browser's listing of dir: ".." first (unless dir is "/"), then every
// directory (with "/" appended; a link to one inside the data directory
// too, one leading outside as an outside link) and every file of the
// wanted class, names beginning with "." left out, sorted. What does not
// fit is counted in a last note row. A directory that cannot be opened
// leaves only "..". Returns ListingCount.
int list_directory(const char* dir, FileClassifier classify, int wanted_class);
// Why the last listing's directory could not be read; null when it could.
const char* listing_failure();

// The subdirectories of dir (names beginning with "." left out), each with
// "/" appended, sorted, at most max_count of them. names[0..n-1] receive
// copies from strdup that the caller frees. Returns n, 0 when dir cannot
// be opened.
int list_subdirectories(const char* dir, int max_count, char** names);

// The one sort order: directories first, then names compared through
// upper-cased copies. Negative, zero or positive like strcmp.
int compare_entries(const BrowserEntry& a, const BrowserEntry& b);
