/*
 * Turns ending signals into a flag that ordinary code polls.
 */
#include "platform/signals.h"

#include <initializer_list>

volatile std::sig_atomic_t EndRequested = 0;

namespace {

void note_end(int) { EndRequested = 1; }

}  // namespace

void install_end_signals() {
  struct sigaction action = {};
  action.sa_handler = note_end;
  sigemptyset(&action.sa_mask);
  // System calls that can restart resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  for (int s : {SIGTERM, SIGHUP, SIGINT}) sigaction(s, &action, nullptr);
}
