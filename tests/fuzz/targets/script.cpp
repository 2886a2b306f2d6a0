// The script parser on any text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runner/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptCommand> commands;
  int line = 0;
  std::string message;
  bool emulated = size > 0 && (data[0] & 1);
  if (!parse_script(text, &commands, &line, &message, emulated)) {
    // A message stays short whatever the input.
    if (message.size() > 400 || line < 1) __builtin_trap();
  }
  return 0;
}
