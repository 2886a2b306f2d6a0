/*
 * Builds data paths under HomeDir, reporting failure when the buffer is too small.
 */
#include "files/data_directory.h"

#include <cstdio>

char HomeDir[PATH_CAPACITY] = ".";

bool data_path(char* out, const char* relative) {
  int n = std::snprintf(out, PATH_CAPACITY, "%s/%s", HomeDir, relative);
  return n >= 0 && n < PATH_CAPACITY;
}
