// The reading rule of our text settings files (ti92.cfg, .kbd): lines of a
// name, "=" and a decimal value.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr int KEY_VALUE_LINE_BUFFER = 512;

// Reads on to the next line that holds a setting: lines arrive in pieces of
// at most 511 characters, are cut at the first line feed and then at the
// first carriage return; lines starting with "#" (all their pieces) and
// lines without "=" are passed over. The name is the untrimmed text before the first "=", pointing
// into line; the value is read as atoi does, but saturates instead of
// overflowing. False at the end of the file.
bool next_key_value(FILE* file, char (&line)[KEY_VALUE_LINE_BUFFER], const char** name, int32_t* value);
