// The data directory of an installed program: run from PREFIX/bin with its
// files in PREFIX/share/pocket92, it works in $POCKET92_HOME or else
// ~/.local/share/pocket92, seeded from the share without overwriting.
#pragma once
#include <cstdio>

// Enters that directory when the program is installed; 0 when it is not
// (the program stays where it was started, as in the build tree), 1 when
// entered, -1 with a message on err when the directory cannot be made.
int enter_installed_home(FILE* err);
