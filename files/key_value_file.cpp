#include "files/key_value_file.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// As fgets, but says whether the piece ended the line, even when the line
// holds zero bytes. False at the end of the file.
bool next_piece(FILE* file, char (&line)[KEY_VALUE_LINE_BUFFER], bool* ends_line) {
  int length = 0;
  int c = EOF;
  *ends_line = false;
  while (length < KEY_VALUE_LINE_BUFFER - 1 && (c = std::getc(file)) != EOF) {
    line[length++] = static_cast<char>(c);
    if (c == '\n') {
      *ends_line = true;
      break;
    }
  }
  line[length] = '\0';
  return length > 0;
}

}  // namespace

bool next_key_value(FILE* file, char (&line)[KEY_VALUE_LINE_BUFFER], const char** name, int32_t* value,
                    const char* path) {
  // Set while the rest of a comment or of an overlong line is still coming.
  bool skipping = false;
  bool ends_line;
  while (next_piece(file, line, &ends_line)) {
    bool comment = skipping || line[0] == '#';
    if (!comment && !ends_line) {
      // A piece that fills the buffer without the line's end: the line is
      // too long, unless the file ends right there.
      int c = std::getc(file);
      if (c != EOF) {
        std::ungetc(c, file);
        std::fprintf(stderr, "pocket92: \"%s\": a line longer than %d characters is ignored: %.40s...\n",
                     path ? path : "settings", KEY_VALUE_LINE_BUFFER - 1, line);
        comment = true;
      }
    }
    skipping = comment && !ends_line;
    if (comment) continue;
    if (char* end = std::strchr(line, '\n')) *end = '\0';
    if (char* end = std::strchr(line, '\r')) *end = '\0';
    char* equals = std::strchr(line, '=');
    if (!equals) continue;
    *equals = '\0';
    long long number = std::strtoll(equals + 1, nullptr, 10);
    *value = number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : static_cast<int32_t>(number);
    *name = line;
    return true;
  }
  return false;
}
