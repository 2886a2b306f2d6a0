// start_file_transfer on any file, then the packet exchange with a
// calculator whose side is the rest of the input: bytes it sends through
// port 0x0F, reads of ports 0x0D and 0x0F, and ticks.
//
// Input: one byte of flags (bit 0: a backup's extension), two bytes of file
// length (little-endian), the file, then the calculator's actions.
#include "fuzz_support.h"
#include "machine/io_ports.h"
#include "machine/link_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::machine_once();
  if (size < 3) return 0;
  bool backup = data[0] & 1;
  size_t length = data[1] | data[2] << 8;
  data += 3;
  size -= 3;
  if (length > size) length = size;
  std::string path = fuzz::write_file(backup ? "file.92b" : "file.92p", data, length);
  link_open((fuzz::scratch() + "/none/ti").c_str());
  int result = start_file_transfer(path.c_str());
  if (result != 0 && result != 1) __builtin_trap();
  if (result == 0 && !transfer_active()) __builtin_trap();
  for (size_t i = length; i < size; ++i) {
    uint8_t action = data[i];
    if (action & 0x80) {
      if (++i < size) io_write_byte(0x0F, data[i]);
    } else if (action < 0x40) {
      io_read_byte(0x0D);
      io_read_byte(0x0F);
    } else {
      for (int t = 0; t < (action & 0x3F); ++t) hardware_tick();
    }
  }
  // Drained, a finished transfer gives the link back.
  for (int n = 0; n < 70000 && io_read_byte(0x0D) == 0x60; ++n) io_read_byte(0x0F);
  return 0;
}
