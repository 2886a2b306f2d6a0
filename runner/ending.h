// Ending the program from outside: the window's close button and the
// signals SIGTERM, SIGHUP and SIGINT save what the exit dialog's "save and
// exit" saves. A signal only notes the request; the next button poll ends.
#pragma once
#include "platform/signals.h"

// The save-and-exit sequence of the exit dialog: returns only when a save
// failed. Set by the process entry; without it the settings and the memory
// file are saved here.
extern int (*EndSaving)();
// Saves the text being edited, if any is unsaved, naming it on standard
// error when it cannot: 0 or 1. Set by the process entry.
extern int (*EndSavingText)();

// Ends now if a signal asked for it.
void end_if_requested();
// Saves and ends: exit code 0, or 1 with the files that could not be
// written named on standard error.
[[noreturn]] void end_program();
