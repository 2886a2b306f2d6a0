// The program's command line.
#pragma once
#include <cstdio>

// Parses the options and prepares the run: -C, --headless, --script,
// --emulated-time, --speed, --stats, --scale, --keys, --gdb, --help,
// --version.
// Returns -1 when the program should start, or the exit code to end with (0
// after --help or --version, 2 on a bad option or script, with a message on
// standard error).
int runner_start(int argc, char** argv, FILE* out, FILE* err);
