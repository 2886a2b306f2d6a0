// A .kbd file as anyone might write it, then the keys it maps pressed and
// released through the dispatch.
#include "fuzz_support.h"
#include "input/dispatch.h"
#include "input/key_mapping.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::write_file("any.kbd", data, size);
  reset_mapping_to_defaults();
  if (load_mapping_file(path.c_str()) != 0) __builtin_trap();
  // Every value read, in range or not, must be safe to press and release.
  for (int layer = 0; layer < MAPPING_LAYER_COUNT; ++layer)
    for (int position = 0; position < BUTTON_POSITION_COUNT; ++position) {
      press_key_code(ButtonMap[layer][position]);
      release_key_code(ButtonMap[layer][position]);
    }
  return 0;
}
