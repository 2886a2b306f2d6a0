// The header check of a variable file before it is sent, on any file: the
// check never reads past the header, a file it lets through has the
// signature, the file's own size and a calculator name, and what it refuses
// starts no transfer.
#include <cctype>
#include <cstring>

#include "fuzz_support.h"
#include "machine/io_ports.h"
#include "machine/link_port.h"

namespace {

void check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::machine_once();
  // The check alone, on a header of exactly its size, with the data count
  // the rest of the input gives.
  if (size >= 82) {
    const uint8_t* header = data;
    const char* fault = variable_header_fault(header, static_cast<long>(size - 82));
    if (!fault) {
      check(std::memcmp(header, "**TI92", 6) == 0);
      check((header[76] | header[77] << 8 | header[78] << 16 | static_cast<uint32_t>(header[79]) << 24) == size);
      int length = 0;
      while (length < 8 && header[64 + length]) ++length;
      check(length > 0);
      for (int k = 0; k < length; ++k) {
        uint8_t c = header[64 + k];
        check(std::isalnum(c) || c == '_' || c >= 0x80);
      }
    }
  }
  // And through the transfer's start: refused files queue nothing.
  std::string path = fuzz::write_file("file.92p", data, size);
  link_open((fuzz::scratch() + "/none/ti").c_str());
  int result = start_file_transfer(path.c_str());
  check(result == 0 || result == 1);
  check((result == 0) == transfer_active());
  if (result != 0) check(io_read_byte(0x0D) == 0x40);
  link_open((fuzz::scratch() + "/none/ti").c_str());
  return 0;
}
