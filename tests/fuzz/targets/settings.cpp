// ti92.cfg as anyone might write it.
#include <cstring>

#include "fuzz_support.h"
#include "platform/settings.h"
#include "machine/startup.h"

// Points HomeDir at the scratch directory, writes the input there as ti92.cfg and traps unless
// loading returns 0, whatever the text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::snprintf(HomeDir, PATH_CAPACITY, "%s", fuzz::scratch().c_str());
  fuzz::write_file("ti92.cfg", data, size);
  set_default_settings();
  if (load_settings() != 0) __builtin_trap();
  return 0;
}
