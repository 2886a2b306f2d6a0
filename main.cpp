#include <cstdio>
#include <cstdlib>

#include "host/clock.h"
#include "host/data_file.h"
#include "host/ending.h"
#include "host/runner.h"
#include "machine/startup.h"
#include "menus/main_menu.h"
#include "menus/text_editor.h"

int main(int argc, char** argv) {
  int code = runner_start(argc, argv, stdout, stderr);
  if (code >= 0) return code;
  // In the data directory now: what saves killed half-way left goes.
  remove_stale_replacements(HomeDir);
  open_clock_registers();
  std::atexit(restore_host_on_exit);
  // Closing the window and the ending signals save as the exit dialog does.
  EndSaving = save_and_exit;
  EndSavingText = save_unsaved_text_on_exit;
  program_start();
}
