#include <cstdlib>

#include "host/clock.h"
#include "machine/startup.h"

int main() {
  open_clock_registers();
  std::atexit(restore_host_on_exit);
  program_start();
}
