// Walks the directory tree below the data directory and loads the chosen
// file.
#pragma once

// file_class: 1 calculator files (sent over the link), 2 keyboard files
// (loaded into ButtonMap). 1 when a file was chosen and handled, 0 when the
// user cancelled, -1 when handling the chosen file failed.
int open_file_browser(int file_class);
