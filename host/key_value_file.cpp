/*
 * Reads the next name=number line from an open file; the name points into the caller's line
 * buffer, so it holds only until that buffer is reused.
 */
#include "host/key_value_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>

bool next_key_value(FILE* file, char (&line)[KEY_VALUE_LINE_BUFFER], const char** name, int32_t* value) {
  while (std::fgets(line, sizeof line, file)) {
    if (char* end = std::strchr(line, '\n')) *end = '\0';
    if (char* end = std::strchr(line, '\r')) *end = '\0';
    if (line[0] == '#') continue;
    char* equals = std::strchr(line, '=');
    if (!equals) continue;
    *equals = '\0';
    // Text without leading digits gives 0: "name=" yields 0.
    long long number = std::strtoll(equals + 1, nullptr, 10);
    *value = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
    *name = line;
    return true;
  }
  return false;
}
