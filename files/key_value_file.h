// The reading rule of our text settings files (ti92.cfg, .kbd): lines of a
// name, "=" and a decimal value.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int KEY_VALUE_LINE_BUFFER = 512;

// Reads on to the next line that holds a setting: lines are cut at the
// first line feed and then at the first carriage return; lines starting
// with "#" and lines without "=" are passed over, and so is a line longer
// than 511 characters, whole (named on standard error with path, so that
// its tail never passes for a setting of its own). The name is the
// untrimmed text before the first "=", pointing into line; the value is
// read as atoi does, but saturates instead of overflowing. False at the end
// of the file.
bool next_key_value(FILE* file, char (&line)[KEY_VALUE_LINE_BUFFER], const char** name, int32_t* value,
                    const char* path = nullptr);
