// The program's version, shown by --version and on the splash.
#pragma once

constexpr const char* POCKET92_VERSION = "1.1.0";
