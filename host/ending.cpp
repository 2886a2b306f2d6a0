#include "host/ending.h"

#include <cstdio>

#include "host/screen.h"
#include "host/settings.h"
#include "machine/startup.h"
#include "machine/state_files.h"

volatile std::sig_atomic_t EndRequested = 0;
int (*EndSaving)() = nullptr;
int (*EndSavingText)() = nullptr;

namespace {

void note_end(int) { EndRequested = 1; }

}  // namespace

void install_end_signals() {
  struct sigaction action = {};
  action.sa_handler = note_end;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}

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
    char path[PATH_CAPACITY + 16];
    std::snprintf(path, sizeof path, "%s/ti92.cfg", HomeDir);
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
