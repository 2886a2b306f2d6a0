#include "runner/ending.h"

#include <cstdio>

#include "machine/startup.h"
#include "machine/state_files.h"
#include "platform/screen.h"
#include "platform/settings.h"

int (*EndSaving)() = nullptr;
int (*EndSavingText)() = nullptr;

void end_if_requested() {
  if (EndRequested) end_program();
}

void end_program() {
  // Once is enough: a second request while saving changes nothing.
  EndRequested = 0;
  if (EndSaving) EndSaving();
  // Here without the exit dialog's sequence, or because it could not save:
  // try each file once more to say which one it is.
  int failures = 0;
  if (save_settings() != 0) {
    char path[PATH_CAPACITY];
    data_path(path, SETTINGS_FILE_NAME);
    std::fprintf(stderr, "pocket92: cannot save the settings to %s\n", path);
    ++failures;
  }
  if (save_memory_file_on_exit() != 0) {
    std::fprintf(stderr, "pocket92: cannot save the calculator's state to %s\n", machine_config.memory_file_path);
    ++failures;
  }
  if (EndSavingText && EndSavingText() != 0) ++failures;
  std::fflush(stderr);
  shutdown_and_exit(failures ? 1 : 0);
}
