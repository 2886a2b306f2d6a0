// The data directory: every file of ours is named relative to it.
#pragma once

constexpr int PATH_CAPACITY = 128;

// The data directory; every data path is HomeDir + "/" + a relative name.
extern char HomeDir[PATH_CAPACITY];

// Forms HomeDir + "/" + relative into out; false if it did not fit (out then
// holds a truncated path that names nothing of ours).
bool data_path(char* out, const char* relative);
