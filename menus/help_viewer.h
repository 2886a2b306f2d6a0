// The scrolling viewer of help.txt.
#pragma once

// Shows the help text until the user leaves.
void show_help();
