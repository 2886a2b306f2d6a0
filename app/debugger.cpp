#include "app/debugger.h"

#include "app/lcd_frame.h"
#include "input/button_poll.h"
#include "machine/front_end_hooks.h"
#include "menus/main_menu.h"
#include "platform/screen.h"
#include "runner/gdb_stub.h"

bool debugger_wanted = false;

namespace {

void frame_work(bool blended) {
  lcd_frame_work(blended);
  gdb_stub_poll();
}

// As in a menu: the poll takes the window's close, the ending signals and
// the script's steps (its wall-clock waits go on); the buttons wait. The
// screen is shown again about ten times a second.
void while_stopped() {
  static unsigned rounds = 0;
  ButtonSample sample;
  poll_buttons(&sample);
  if (++rounds % 10 == 0) present_screen();
}

}  // namespace

void register_debugger() {
  front_end_hooks.frame_work = frame_work;
  gdb_stub_hooks.while_stopped = while_stopped;
  gdb_stub_hooks.kill = exit_without_saving;
}
