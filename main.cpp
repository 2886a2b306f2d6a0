#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/program_start.h"
#include "menus/main_menu.h"
#include "menus/text_editor.h"
#include "platform/clock.h"
#include "runner/ending.h"

int main(int argc, char** argv) {
  int code = runner_start(argc, argv, stdout, stderr);
  if (code >= 0) return code;
  open_clock_registers();
  std::atexit(restore_host_on_exit);
  // Closing the window and the ending signals save as the exit dialog does.
  EndSaving = save_and_exit;
  EndSavingText = save_unsaved_text_on_exit;
  program_start();
}
