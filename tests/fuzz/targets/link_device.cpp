// Raw device bytes for the calculator (from dev/ti.in) while the
// calculator sends, reads, ticks and lowers its interrupt mask; what it
// sends is captured in dev/ti and must never come back.
//
// Input: two bytes of device length (little-endian), the device bytes,
// then the calculator's actions.
#include "fuzz_support.h"
#include "machine/io_ports.h"
#include "machine/link_port.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::machine_once();
  if (size < 2) return 0;
  size_t length = data[0] | data[1] << 8;
  data += 2;
  size -= 2;
  if (length > size) length = size;
  fuzz::write_file("ti.in", data, length);
  link_open((fuzz::scratch() + "/ti").c_str());
  size_t received = 0;
  for (size_t i = length; i < size; ++i) {
    uint8_t action = data[i];
    if (action & 0x80) {
      if (++i < size) io_write_byte(0x0F, data[i]);
    } else if (action < 0x20) {
      hardware_tick();
      if (io_read_byte(0x0D) == 0x60) {
        io_read_byte(0x0F);
        // More bytes than the device held would be our own coming back.
        if (++received > length) __builtin_trap();
      }
      io_write_byte(0x0C, 0);
    } else if (action < 0x40) {
      link_check_on_mask_lowered();
    } else {
      for (int t = 0; t < (action & 0x3F); ++t) hardware_tick();
    }
  }
  link_close();
  return 0;
}
