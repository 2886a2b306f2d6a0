// The full-screen text editor of the "Comments" item.
#pragma once

// Edits the file at path until the user leaves; writes it back if changed.
void edit_text_file(const char* path);
