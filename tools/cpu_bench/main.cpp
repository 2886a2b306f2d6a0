// Runs a ROM image on the calculator's memory map and tick, without display
// or input (the machine's front-end hooks stay empty), until the processor
// stops with every interrupt masked; prints the instruction count, D0 and
// the speed. Without an image it runs our benchmark, which the build leaves
// in bench/bench.rom.
//
//   cpu-bench [IMAGE]
#include <chrono>
#include <cinttypes>
#include <cstdio>

#include "cpu/execution.h"
#include "machine/io_ports.h"
#include "machine/memory.h"
#include "machine/startup.h"

namespace {

struct UntilStoppedMasked {
  void executed() {}
  bool done() { return false; }
  bool idle() { return cpu.int_mask == 7; }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::fprintf(stderr, "usage: cpu-bench [IMAGE]\n");
    return 2;
  }
  const char* path = argc == 2 ? argv[1] : POCKET92_BENCH_ROM;
  FILE* image = std::fopen(path, "rb");
  if (!image) {
    std::fprintf(stderr, "cpu-bench: cannot open %s\n", path);
    return 1;
  }
  std::fseek(image, 0, SEEK_END);
  long size = std::ftell(image);
  std::fseek(image, 0, SEEK_SET);
  if (size != 1048576 && size != 2097152) {
    std::fprintf(stderr, "cpu-bench: %s is not a 1 MB or 2 MB image\n", path);
    std::fclose(image);
    return 1;
  }
  if (!setup_memory(256, static_cast<uint32_t>(size))) {
    std::fprintf(stderr, "cpu-bench: out of memory\n");
    std::fclose(image);
    return 1;
  }
  size_t got = std::fread(rom_buffer, 1, static_cast<size_t>(size), image);
  std::fclose(image);
  if (got != static_cast<size_t>(size)) {
    std::fprintf(stderr, "cpu-bench: short read of %s\n", path);
    return 1;
  }
  build_decoder();
  reset_from_rom();

  UntilStoppedMasked until;
  auto start = std::chrono::steady_clock::now();
  uint64_t before = executed_instructions();
  execute(until);
  uint64_t instructions = executed_instructions() - before;
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("instructions=%" PRIu64 " d0=0x%08X seconds=%.3f mips=%.1f\n", instructions, cpu.d[0], seconds,
              seconds > 0 ? static_cast<double>(instructions) / seconds / 1e6 : 0.0);
  return 0;
}
