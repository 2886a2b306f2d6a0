#include "app/program_start.h"

#include <cstdio>

#include "app/debugger.h"
#include "app/lcd_frame.h"
#include "app/version.h"
#include "cpu/state.h"
#include "files/data_file.h"
#include "input/button_poll.h"
#include "input/desktop_keys.h"
#include "input/dispatch.h"
#include "input/key_mapping.h"
#include "input/onscreen_keyboard.h"
#include "machine/front_end_hooks.h"
#include "machine/lcd.h"
#include "machine/link_port.h"
#include "machine/startup.h"
#include "machine/state_files.h"
#include "menus/main_menu.h"
#include "platform/clock.h"
#include "platform/lcd_picture.h"
#include "platform/screen.h"
#include "platform/screenshot.h"
#include "platform/settings.h"
#include "runner/pacing.h"

namespace {

// The grey levels setting goes to the machine after the menus that may
// change it, before the LCD's refresh.
void sample_input() {
  dispatch_input();
  lcd_grey_levels = settings.ti92_grey_levels != 0;
}

// A short look at the splash; START or B cuts it short.
void show_splash() {
  draw_splash(POCKET92_VERSION);
  // Still starting: a script begins with the first poll after start-up.
  AutomationHeld = true;
  for (int i = 0; i < 50; ++i) {
    ButtonSample sample;
    poll_buttons(&sample);
    if (sample.mask & (BUTTON_START | BUTTON_B)) break;
  }
  AutomationHeld = false;
}

}  // namespace

void init_host_configuration() {
  std::snprintf(HomeDir, PATH_CAPACITY, "%s", ".");
  // What saves killed half-way left beside our files goes first.
  remove_stale_replacements(HomeDir);
  set_default_settings();
  reset_mapping_to_defaults();
  load_settings();
  scan_slots();
  screenshot_counter = next_screenshot_number();
  load_default_mapping();
}

void start_screen() {
  init_screen();
  choose_key_layout();
  show_splash();
  load_keyboard_skin();
  set_keyboard_target(ScreenSurface);
}

void register_front_end() {
  front_end_hooks.sample_input = sample_input;
  front_end_hooks.frame_work = lcd_frame_work;
  MainMenuHook = run_main_menu;
  // Without --gdb nothing of the debugger is in the loop.
  if (debugger_wanted) register_debugger();
}

void program_start() {
  register_front_end();
  init_host_configuration();
  start_screen();
  release_all_keys();
  set_lcd_colours();
  if (!prepare_machine()) shutdown_and_exit(10);
  clear_to_emulation_background();
  run_cpu();
}

void restore_host_on_exit() {
  link_close();
  std::fclose(stdout);
  std::fclose(stderr);
  restore_clock_on_exit();
}
