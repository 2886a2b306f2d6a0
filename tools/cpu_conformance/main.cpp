// Runs single-instruction test vectors of the 68000 against the processor
// on a flat 16 MB bus.
//
//   cpu-conformance [--verbose] FILE...
//   cpu-conformance --dump-decoder
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cpu/decoder.h"
#include "cpu/execution.h"
#include "tools/cpu_testbus/flat_bus.h"

namespace {

struct Reader {
  const std::vector<uint8_t>& data;
  size_t at;
  bool ok = true;
  uint32_t u32() {
    if (at + 4 > data.size()) {
      ok = false;
      return 0;
    }
    uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
    at += 4;
    return v;
  }
  uint8_t u8() {
    if (at + 1 > data.size()) {
      ok = false;
      return 0;
    }
    return data[at++];
  }
};

struct MemoryWord {
  uint32_t address;
  uint16_t value;
};

struct State {
  uint32_t d[8], a[7], usp, ssp, sr, pc;
  std::vector<MemoryWord> memory;
};

struct Case {
  std::string name;
  State initial, final;
  bool address_error = false;
  bool reads_zero_divide_vector = false;
};

bool read_state(Reader& r, State& s) {
  size_t start = r.at;
  uint32_t length = r.u32();
  if (r.u32() != 0x01234567) return false;
  for (uint32_t& v : s.d) v = r.u32();
  for (uint32_t& v : s.a) v = r.u32();
  s.usp = r.u32();
  s.ssp = r.u32();
  s.sr = r.u32();
  s.pc = r.u32();
  r.u32();  // the prefetch words are in the memory list too
  r.u32();
  uint32_t count = r.u32();
  if (!r.ok || count > r.data.size()) return false;
  s.memory.resize(count);
  for (MemoryWord& m : s.memory) {
    m.address = r.u32();
    // The word is stored as a little-endian 16-bit value in the file; its
    // high byte belongs at the address.
    uint32_t low = r.u8();
    m.value = static_cast<uint16_t>(r.u8() << 8 | low);
  }
  r.at = start + length;
  return r.ok;
}

bool read_case(Reader& r, Case& c) {
  size_t start = r.at;
  uint32_t length = r.u32();
  if (r.u32() != 0xABC12367) return false;
  size_t name_start = r.at;
  uint32_t name_length = r.u32();
  if (r.u32() != 0x89ABCDEF) return false;
  uint32_t text = r.u32();
  if (!r.ok || r.at + text > r.data.size()) return false;
  c.name.assign(reinterpret_cast<const char*>(r.data.data() + r.at), text);
  r.at = name_start + name_length;
  if (!read_state(r, c.initial) || !read_state(r, c.final)) return false;
  r.u32();  // transaction block length
  if (r.u32() != 0x456789AB) return false;
  r.u32();  // cycles
  uint32_t transactions = r.u32();
  for (uint32_t t = 0; t < transactions && r.ok; ++t) {
    uint8_t kind = r.u8();
    r.u32();
    if (kind == 0) continue;
    r.u32();
    uint32_t address = r.u32();
    r.u32();
    r.u32();
    r.u32();
    if (kind == 4 || kind == 5) c.address_error = true;
    if (kind == 2 && address >= 0x14 && address <= 0x17) c.reads_zero_divide_vector = true;
  }
  r.at = start + length;
  return r.ok && r.at <= r.data.size();
}

void load_state(const State& s) {
  for (const MemoryWord& m : s.memory) flat_poke_word(m.address, m.value);
  for (int i = 0; i < 8; ++i) cpu.d[i] = s.d[i];
  for (int i = 0; i < 7; ++i) cpu.a[i] = s.a[i];
  bool supervisor = s.sr & 0x2000;
  cpu.a[7] = supervisor ? s.ssp : s.usp;
  cpu.other_sp = supervisor ? s.usp : s.ssp;
  cpu.s = supervisor;
  cpu.sr = static_cast<uint16_t>(s.sr);
  write_sr();
  cpu.stopped = 0;
  SpecialFlags = 0;
  PendingIrqLevel = -1;
  instruction_counter = 0;
  jump_to(s.pc - 4);
}

// Returns the list of differing fields; empty when the case passed.
std::string compare(const Case& c, const std::string& file, bool stop_file) {
  std::string diff;
  char buf[96];
  auto check = [&](const char* field, uint32_t got, uint32_t want) {
    if (got != want) {
      std::snprintf(buf, sizeof buf, " %s=%08x(want %08x)", field, got, want);
      diff += buf;
    }
  };
  const State& f = c.final;
  static const char* dnames[] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7"};
  static const char* anames[] = {"A0", "A1", "A2", "A3", "A4", "A5", "A6"};
  for (int i = 0; i < 8; ++i) check(dnames[i], cpu.d[i], f.d[i]);
  for (int i = 0; i < 7; ++i) check(anames[i], cpu.a[i], f.a[i]);
  compose_sr();
  uint32_t usp = cpu.s ? cpu.other_sp : cpu.a[7];
  uint32_t ssp = cpu.s ? cpu.a[7] : cpu.other_sp;
  check("USP", usp, f.usp);
  check("SSP", ssp, f.ssp);
  // Flags the chip leaves undefined are this machine's own.
  uint32_t ignore = 0;
  if (file == "ABCD" || file == "SBCD" || file == "NBCD") ignore = 0x8 | 0x2;
  if (file == "CHK") ignore = 0x4 | 0x2 | 0x1;
  if ((file == "DIVU" || file == "DIVS") && (f.sr & 0x2)) ignore = 0x8 | 0x4 | 0x1;
  check("SR", cpu.sr & ~ignore, f.sr & ~ignore);
  bool stopped_supervisor = stop_file && (c.initial.sr & 0x2000);
  uint32_t want_pc = (stopped_supervisor ? f.pc : f.pc - 4) & 0xFFFFFF;
  check("PC", current_pc() & 0xFFFFFF, want_pc);
  for (const MemoryWord& m : f.memory) {
    uint16_t got = flat_peek_word(m.address);
    if (got != m.value) {
      std::snprintf(buf, sizeof buf, " [%06x]=%04x(want %04x)", m.address, got, m.value);
      diff += buf;
    }
  }
  return diff;
}

void clear_case(const Case& c) {
  for (const MemoryWord& m : c.initial.memory) flat_poke_word(m.address, 0);
  for (uint32_t a : flat_written) flat_memory[a] = 0;
  flat_written.clear();
}

std::string base_name(const char* path) {
  std::string s = path;
  size_t slash = s.find_last_of('/');
  if (slash != std::string::npos) s = s.substr(slash + 1);
  for (const char* suffix : {".json.bin", ".bin"}) {
    size_t n = std::strlen(suffix);
    if (s.size() > n && s.compare(s.size() - n, n, suffix) == 0) {
      s.resize(s.size() - n);
      break;
    }
  }
  return s;
}

struct Totals {
  long passed = 0, failed = 0, skipped = 0;
};

bool run_file(const char* path, bool verbose, Totals& totals) {
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    std::fprintf(stderr, "cpu-conformance: cannot open %s\n", path);
    return false;
  }
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) data.insert(data.end(), chunk, chunk + n);
  std::fclose(in);

  std::string file = base_name(path);
  Reader r{data, 0};
  if (r.u32() != 0x1A3F5D71) {
    std::fprintf(stderr, "cpu-conformance: %s is not a test-vector file\n", path);
    return false;
  }
  uint32_t count = r.u32();
  Totals t;
  // TAS is not decoded here: its words are illegal instructions.
  bool whole_file_skipped = file == "TAS";
  bool stop_file = file == "STOP";
  bool divide = file == "DIVU" || file == "DIVS";
  bool intact = true;
  for (uint32_t k = 0; k < count; ++k) {
    Case c;
    if (!read_case(r, c)) {
      std::fprintf(stderr, "cpu-conformance: %s: case %u is damaged\n", path, k);
      intact = false;
      break;
    }
    if (whole_file_skipped || c.address_error || (c.initial.sr & 0x8000) ||
        (divide && c.reads_zero_divide_vector)) {
      ++t.skipped;
      continue;
    }
    load_state(c.initial);
    flat_written.clear();
    execute_one();
    std::string diff = compare(c, file, stop_file);
    if (diff.empty()) {
      ++t.passed;
    } else {
      ++t.failed;
      if (verbose) std::printf("  FAIL %s:%s\n", c.name.c_str(), diff.c_str());
    }
    clear_case(c);
    clear_case(Case{"", c.final, {}, false, false});
  }
  std::printf("%s: %ld passed, %ld failed, %ld skipped\n", file.c_str(), t.passed, t.failed, t.skipped);
  totals.passed += t.passed;
  totals.failed += t.failed;
  totals.skipped += t.skipped;
  return intact;
}

void dump_decoder() {
  std::vector<DecodedOp> table(65536);
  parse_definitions(table.data());
  share_handlers(table.data());
  for (uint32_t i = 0; i < 65536; ++i) {
    const DecodedOp& op = table[i];
    if (op.mnemonic == 0)
      std::printf("%04x 0 0 ----\n", i);
    else
      std::printf("%04x %u %u %04x\n", i, op.mnemonic, op.size, op.shared == -1 ? i : static_cast<uint32_t>(op.shared));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump-decoder") == 0) {
      dump_decoder();
      return 0;
    }
    if (std::strcmp(argv[i], "--verbose") == 0)
      verbose = true;
    else
      files.push_back(argv[i]);
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: cpu-conformance [--verbose] FILE...\n       cpu-conformance --dump-decoder\n");
    return 2;
  }
  flat_bus_init();
  build_decoder();
  flat_track_writes = true;
  Totals totals;
  bool intact = true;
  for (const char* f : files) intact = run_file(f, verbose, totals) && intact;
  std::printf("%ld passed, %ld failed, %ld skipped\n", totals.passed, totals.failed, totals.skipped);
  return totals.failed == 0 && intact ? 0 : 1;
}
