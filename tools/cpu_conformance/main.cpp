// Runs single-instruction test vectors of the 68000 against the processor
// on a flat 16 MB bus. Every case is compared whole: registers, status,
// program counter, every word of the final memory list, and no write
// outside it. A case that starts with T set ends, here, with the trace
// exception that the vectors stop short of; a case with an address error
// is judged by the rules below, and --verbose names for each such case
// the rules that explain how it differs from the chip.
//
//   cpu-conformance [--verbose] FILE...
//   cpu-conformance --dump-decoder
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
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

// The values a case compares, in one array: D0-D7, A0-A6, USP, SSP, SR, PC.
enum : int { F_D0 = 0, F_A0 = 8, F_USP = 15, F_SSP = 16, F_SR = 17, F_PC = 18, FIELDS = 19 };
const char* const FIELD_NAMES[FIELDS] = {"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "A0", "A1",
                                         "A2", "A3", "A4", "A5", "A6", "USP", "SSP", "SR", "PC"};

void fields_of(const State& s, uint32_t* v) {
  for (int i = 0; i < 8; ++i) v[F_D0 + i] = s.d[i];
  for (int i = 0; i < 7; ++i) v[F_A0 + i] = s.a[i];
  v[F_USP] = s.usp;
  v[F_SSP] = s.ssp;
  v[F_SR] = s.sr;
  v[F_PC] = s.pc;
}

// Where this processor defines on purpose what the chip does otherwise. A
// case whose differences from the chip all fall under these rules deviates
// by them; any other difference is a failure.
enum Rule : int {
  NO_RULE = -1,
  // A word or long data access at an odd address does not stop the
  // instruction: the read gives 0, the write is dropped and the instruction
  // runs to its end, so the registers, condition codes and memory that it
  // writes hold what that completion gives; the chip stops at the access.
  R_ODD_ACCESS_COMPLETES,
  // The address-error exception pushes the same 6-byte frame as every
  // exception (the status after the instruction, then the address of the
  // next instruction); the chip pushes 14 bytes below it (access word,
  // access address, instruction word, status, program counter).
  R_SHORT_FRAME,
  // Instruction fetch has no alignment rule: a jump, branch, call or return
  // to an odd address continues there, with no exception; the chip takes
  // an address error at the first fetch.
  R_ODD_FETCH,
  RULES
};
const char* const RULE_NAMES[RULES] = {"odd access completes", "six-byte frame", "odd fetch runs"};

// What the processor must leave: the chip's final state, with the trace
// exception that the vectors stop short of, and changed where a rule says.
struct Expected {
  uint32_t chip[FIELDS];      // what the chip left
  uint32_t want[FIELDS];
  int rule[FIELDS];           // the rule that changed or freed the field
  uint32_t free[FIELDS] = {};  // bits not compared, because of that rule
  struct Word {
    uint16_t value;
    uint16_t chip;  // 0 where the chip's list has no such word: never written
    int rule = NO_RULE;
    uint16_t compared = 0xFFFF;  // the bits compared
  };
  std::map<uint32_t, Word> memory;
  bool error_pending = false;  // an address error left for the next boundary
  // A value this processor's rule leaves as the instruction made it.
  void take(int f, uint32_t v, int r) {
    want[f] = v;
    rule[f] = r;
  }
  void set(int f, uint32_t v, int r) {
    want[f] = v;
    if (rule[f] == NO_RULE) rule[f] = r;
  }
  void set_word(uint32_t address, uint16_t v, int r) {
    auto [it, fresh] = memory.try_emplace(address, Word{v, 0, r});
    if (!fresh) {
      it->second.value = v;
      it->second.compared = 0xFFFF;
      if (it->second.rule == NO_RULE) it->second.rule = r;
    }
  }
  uint16_t word(uint32_t address) const {
    auto it = memory.find(address);
    return it == memory.end() ? 0 : it->second.value;
  }
};

// The processor at the boundary after the instruction, before the special
// pass takes an exception.
struct Boundary {
  uint32_t pc = 0, flags = 0, sr = 0, usp = 0, ssp = 0;
  uint32_t r[16] = {};
  size_t writes = 0;  // of flat_written, those the instruction made
};

struct StopAtBoundary {
  Boundary& b;
  void executed() {
    b.pc = current_pc();
    b.flags = SpecialFlags;
    compose_sr();
    b.sr = cpu.sr;
    for (int i = 0; i < 16; ++i) b.r[i] = cpu.r[i];
    b.usp = cpu.s ? cpu.other_sp : cpu.a[7];
    b.ssp = cpu.s ? cpu.a[7] : cpu.other_sp;
    b.writes = flat_written.size();
  }
  bool done() { return true; }
  bool idle() { return true; }
};

// The trace vector, planted where a case leaves it free, so that the trace
// exception lands somewhere a wrong vector would not.
constexpr uint32_t TRACE_VECTOR = 0x24;
constexpr uint32_t TRACE_HANDLER = 0x00C0FFEE;

uint16_t initial_word(const Case& c, uint32_t address) {
  for (const MemoryWord& m : c.initial.memory)
    if (m.address == address) return m.value;
  return 0;
}

bool lists(const State& s, uint32_t address) {
  for (const MemoryWord& m : s.memory)
    if (m.address == address) return true;
  return false;
}

// Flags the chip leaves undefined are this machine's own: not compared.
uint16_t undefined_flags(const Case& c, const std::string& file) {
  if (file == "ABCD" || file == "SBCD" || file == "NBCD") return 0x8 | 0x2;
  if (file == "CHK") return 0x4 | 0x2 | 0x1;
  if ((file == "DIVU" || file == "DIVS") && (c.final.sr & 0x2)) return 0x8 | 0x4 | 0x1;
  return 0;
}

// The trace exception of this processor after an instruction that began
// with T set and did not clear it or enter an exception: the short frame on
// the supervisor stack, then vector 9.
void take_trace(Expected& x, uint16_t undefined) {
  uint32_t sr = x.want[F_SR];
  uint32_t sp = x.want[F_SSP] - 6;
  x.set(F_SSP, sp, NO_RULE);
  if (sp & 1) {
    x.error_pending = true;  // the pushes are refused
  } else {
    x.set_word(sp & 0xFFFFFF, static_cast<uint16_t>(sr), NO_RULE);
    x.memory[sp & 0xFFFFFF].compared = static_cast<uint16_t>(~undefined);
    x.set_word((sp + 2) & 0xFFFFFF, static_cast<uint16_t>(x.want[F_PC] >> 16), NO_RULE);
    x.set_word((sp + 4) & 0xFFFFFF, static_cast<uint16_t>(x.want[F_PC]), NO_RULE);
  }
  x.set(F_SR, (sr & ~0x8000u) | 0x2000, NO_RULE);
  x.set(F_PC, static_cast<uint32_t>(x.word(TRACE_VECTOR)) << 16 | x.word(TRACE_VECTOR + 2), NO_RULE);
}

// An address-error case: the chip's 14-byte frame tells what it did; the
// rules say what this processor does instead. False, with the reason, when
// the two cannot be matched.
bool apply_address_error_rules(const Case& c, const Boundary& b, Expected& x, std::string& why) {
  uint32_t frame = x.want[F_SSP];
  for (uint32_t k = 0; k < 14; k += 2) {
    if ((frame & 1) || !x.memory.count((frame + k) & 0xFFFFFF)) {
      why = " no address-error frame in the vector";
      return false;
    }
  }
  auto chip_word = [&](uint32_t k) { return x.word((frame + k) & 0xFFFFFF); };
  uint32_t access = chip_word(0);
  uint32_t pushed_sr = chip_word(8);
  uint32_t address = static_cast<uint32_t>(chip_word(2)) << 16 | chip_word(4);
  bool raised = b.flags & SF_ADDRESS_ERROR;
  // The chip reads PC-relative operands in program space too; only an
  // access that raised nothing here was the fetch.
  bool program = (access & 7) == 2 || (access & 7) == 6;
  bool fetch = program && !raised;
  if (!fetch && !raised) {
    why = " no address error raised";
    return false;
  }
  Rule own = fetch ? R_ODD_FETCH : R_ODD_ACCESS_COMPLETES;
  for (uint32_t k = 0; k < 14; k += 2)
    x.set_word((frame + k) & 0xFFFFFF, initial_word(c, (frame + k) & 0xFFFFFF), fetch ? R_ODD_FETCH : R_SHORT_FRAME);
  // The instruction ran to its end: the registers and memory it wrote hold
  // what it wrote, where the chip stopped before. A register either of the
  // two changed is one the instruction writes (here perhaps back to where
  // it started, as MOVE -(An),(An)+ does).
  uint32_t start[FIELDS];
  fields_of(c.initial, start);
  for (int f = F_D0; f <= F_A0 + 6; ++f)
    if (b.r[f] != start[f] || x.chip[f] != start[f]) x.take(f, b.r[f], own);
  for (size_t k = 0; k < b.writes; ++k) {
    uint32_t w = flat_written[k] & ~1u;
    if (!lists(c.final, w) || x.word(w) == initial_word(c, w)) {
      Expected::Word& m = x.memory.try_emplace(w, Expected::Word{0, 0}).first->second;
      m.rule = own;
      m.compared = 0;
    }
  }
  bool usp_moved = b.usp != start[F_USP], ssp_moved = b.ssp != start[F_SSP];
  if (usp_moved) x.take(F_USP, b.usp, own);
  if (fetch) {
    // The state before the chip's exception, continuing at the odd address.
    x.set(F_SR, pushed_sr, R_ODD_FETCH);
    x.set(F_PC, address & 0xFFFFFF, R_ODD_FETCH);
    if (ssp_moved)
      x.take(F_SSP, b.ssp, own);
    else
      x.set(F_SSP, frame + 14, R_ODD_FETCH);
    return true;
  }
  x.rule[F_SR] = own;
  x.free[F_SR] = (b.sr & 0xFF00) == (start[F_SR] & 0xFF00) ? 0x1F : 0xFFFF;
  // The short frame: the status after the instruction and the address of
  // the next one, below the stack as the instruction left it.
  uint32_t sp = b.ssp - 6;
  if (ssp_moved)
    x.take(F_SSP, sp, own);
  else
    x.set(F_SSP, sp, R_SHORT_FRAME);
  if (!(sp & 1)) {
    x.set_word(sp & 0xFFFFFF, static_cast<uint16_t>(b.sr), R_SHORT_FRAME);
    x.set_word((sp + 2) & 0xFFFFFF, static_cast<uint16_t>(b.pc >> 16), R_SHORT_FRAME);
    x.set_word((sp + 4) & 0xFFFFFF, static_cast<uint16_t>(b.pc), R_SHORT_FRAME);
  }
  return true;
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
  // T set before the instruction: the trace is due at its end, as after
  // any instruction that runs with T set.
  SpecialFlags = cpu.t ? uint32_t{SF_TRACE_DUE} : 0u;
  PendingIrqLevel = -1;
  instruction_counter = 0;
  jump_to(s.pc - 4);
}

struct Outcome {
  std::string diff;      // differences no rule explains
  uint32_t rules = 0;    // the rules that explain the others
};

Outcome compare(const Case& c, const Expected& x, const std::string& file) {
  Outcome o;
  char buf[96];
  uint32_t got[FIELDS];
  for (int i = 0; i < 8; ++i) got[F_D0 + i] = cpu.d[i];
  for (int i = 0; i < 7; ++i) got[F_A0 + i] = cpu.a[i];
  compose_sr();
  got[F_USP] = cpu.s ? cpu.other_sp : cpu.a[7];
  got[F_SSP] = cpu.s ? cpu.a[7] : cpu.other_sp;
  got[F_SR] = cpu.sr;
  got[F_PC] = current_pc() & 0xFFFFFF;
  uint32_t undefined = undefined_flags(c, file);
  for (int f = 0; f < FIELDS; ++f) {
    uint32_t mask = f == F_SR ? ~undefined : f == F_PC ? 0xFFFFFFu : 0xFFFFFFFFu;
    uint32_t want = x.want[f] & mask;
    if (f == F_PC) want = x.want[f] & 0xFFFFFF;
    uint32_t differs = (got[f] ^ want) & mask;
    if (x.rule[f] != NO_RULE && ((got[f] ^ x.chip[f]) & mask))
      o.rules |= 1u << x.rule[f];
    if (differs & ~x.free[f]) {
      std::snprintf(buf, sizeof buf, " %s=%08x(want %08x)", FIELD_NAMES[f], got[f], want);
      o.diff += buf;
    }
  }
  for (const auto& [address, w] : x.memory) {
    uint16_t value = flat_peek_word(address);
    if (w.rule != NO_RULE && value != w.chip) o.rules |= 1u << w.rule;
    if ((value ^ w.value) & w.compared) {
      std::snprintf(buf, sizeof buf, " [%06x]=%04x(want %04x)", address, value, w.value);
      o.diff += buf;
    }
  }
  // Every byte written lies in a word the case lists.
  for (uint32_t a : flat_written) {
    if (!x.memory.count(a & ~1u)) {
      std::snprintf(buf, sizeof buf, " wrote [%06x]", a);
      o.diff += buf;
      break;
    }
  }
  bool pending = SpecialFlags & SF_ADDRESS_ERROR;
  if (pending != x.error_pending) o.diff += pending ? " address error pending" : " no address error pending";
  return o;
}

void clear_case(const Case& c) {
  for (const MemoryWord& m : c.initial.memory) flat_poke_word(m.address, 0);
  for (const MemoryWord& m : c.final.memory) flat_poke_word(m.address, 0);
  flat_poke_word(TRACE_VECTOR, 0);
  flat_poke_word(TRACE_VECTOR + 2, 0);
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
  long by_rule[RULES] = {};
};

// Runs one case; returns its outcome.
Outcome run_case(const Case& c, const std::string& file, bool stop_file) {
  load_state(c.initial);
  bool plant = !lists(c.initial, TRACE_VECTOR) && !lists(c.initial, TRACE_VECTOR + 2);
  if (plant) {
    flat_poke_word(TRACE_VECTOR, static_cast<uint16_t>(TRACE_HANDLER >> 16));
    flat_poke_word(TRACE_VECTOR + 2, static_cast<uint16_t>(TRACE_HANDLER));
  }
  flat_written.clear();
  Boundary b;
  StopAtBoundary until{b};
  execute(until);

  Expected x;
  fields_of(c.final, x.want);
  // A supervisor STOP leaves the chip stopped without the prefetch.
  bool stopped_supervisor = stop_file && (c.initial.sr & 0x2000);
  x.want[F_PC] = (stopped_supervisor ? c.final.pc : c.final.pc - 4) & 0xFFFFFF;
  for (int f = 0; f < FIELDS; ++f) {
    x.chip[f] = x.want[f];
    x.rule[f] = NO_RULE;
  }
  for (const MemoryWord& m : c.final.memory) x.memory[m.address] = {m.value, m.value};
  if (plant) {
    x.memory[TRACE_VECTOR] = {static_cast<uint16_t>(TRACE_HANDLER >> 16), 0};
    x.memory[TRACE_VECTOR + 2] = {static_cast<uint16_t>(TRACE_HANDLER), 0};
  }
  Outcome o;
  if (c.address_error && !apply_address_error_rules(c, b, x, o.diff)) return o;
  if ((c.initial.sr & 0x8000) && (x.want[F_SR] & 0x8000)) take_trace(x, undefined_flags(c, file));
  return compare(c, x, file);
}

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
    if (whole_file_skipped || (divide && c.reads_zero_divide_vector)) {
      ++t.skipped;
      continue;
    }
    Outcome o = run_case(c, file, stop_file);
    if (!o.diff.empty()) {
      ++t.failed;
      if (verbose) std::printf("  FAIL %s:%s\n", c.name.c_str(), o.diff.c_str());
    } else if (o.rules) {
      ++t.failed;
      std::string names;
      for (int i = 0; i < RULES; ++i) {
        if (o.rules & 1u << i) {
          ++t.by_rule[i];
          names += names.empty() ? "" : ", ";
          names += RULE_NAMES[i];
        }
      }
      if (verbose) std::printf("  RULE %s: %s\n", c.name.c_str(), names.c_str());
    } else {
      ++t.passed;
    }
    clear_case(c);
  }
  std::printf("%s: %ld passed, %ld failed, %ld skipped\n", file.c_str(), t.passed, t.failed, t.skipped);
  totals.passed += t.passed;
  totals.failed += t.failed;
  totals.skipped += t.skipped;
  for (int i = 0; i < RULES; ++i) totals.by_rule[i] += t.by_rule[i];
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
  for (int i = 0; i < RULES; ++i)
    if (totals.by_rule[i]) std::printf("rule \"%s\": %ld cases\n", RULE_NAMES[i], totals.by_rule[i]);
  long cases = totals.passed + totals.failed + totals.skipped;
  std::printf("%ld passed, %ld failed, %ld skipped (%.1f%% of %ld cases)\n", totals.passed, totals.failed,
              totals.skipped, cases ? 100.0 * static_cast<double>(totals.skipped) / static_cast<double>(cases) : 0.0,
              cases);
  return totals.failed == 0 && intact ? 0 : 1;
}
