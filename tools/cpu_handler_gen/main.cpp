// Build-time generator: runs the decoder over the definition table and
// writes, per handler family, the list of canonical opcodes with the
// template instantiation that serves each. The handler bodies are the
// hand-written templates in cpu/ops_*.cpp; this only names them.
//
//   cpu-handler-gen OUTPUT_DIR
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu/decoder.h"

namespace {

// Each family's list is cut into `parts` translation units so that the
// handlers compile in parallel.
struct Family {
  const char* file;
  const char* header;
  // Number of .cpp files written for the family, fixed here and not by how many handlers there
  // are. Raising it adds an output file and an array with the next suffix, such as HANDLERS_alu_4,
  // so whatever names these outputs has to change with it.
  int parts;
  // Finished initializer lines, one per canonical opcode, collected in full before any file is
  // opened because the split into parts needs their total.
  std::vector<std::string> lines;
};

// The order must match the enum below, whose values index this array. An entry out of step would
// put handlers in a file that includes another family's header.
Family families[] = {{"alu", "ops_alu.h", 4, {}},
                     {"move", "ops_move.h", 3, {}},
                     {"flow", "ops_flow.h", 1, {}},
                     {"shift", "ops_shift.h", 1, {}},
                     {"bits", "ops_bits.h", 1, {}}};
enum { ALU, MOVE, FLOW, SHIFT, BITS };

// Template arguments of the shift family, in mnemonic order from ASR (and
// from ASRW for the memory forms).
const char* const SHIFT_KINDS[] = {"SH_AS, false", "SH_AS, true", "SH_LS, false", "SH_LS, true",
                                   "SH_RO, true",  "SH_RO, false", "SH_ROX, true", "SH_ROX, false"};

// Packs an operand kind and its quick variant into one template argument: K_QUICK with variant 3
// becomes 23, while other kinds keep their own number. The templates must read 20 and up in the
// same way.
int template_kind(uint32_t kind, int quick) { return kind == K_QUICK ? 20 + quick : static_cast<int>(kind); }

// Builds a template argument list: {2, 0, 9} becomes "2, 0, 9". The empty-string test keeps a
// comma from appearing before the first value.
std::string join(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) {
    if (!s.empty()) s += ", ";
    s += std::to_string(v);
  }
  return s;
}

// Ends the build step with status 1 when a decoded mnemonic has no case in the switch. This
// happens before any output is opened, so files from an earlier run stay as they were.
[[noreturn]] void unknown(uint32_t opcode, const DecodedOp& op) {
  std::fprintf(stderr, "cpu-handler-gen: no handler family for opcode %04x (mnemonic %u)\n", opcode, op.mnemonic);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: cpu-handler-gen OUTPUT_DIR\n");
    return 2;
  }
  std::vector<DecodedOp> table(65536);
  parse_definitions(table.data());
  // Works on the parsed entries, so it has to follow parse_definitions. Afterwards a shared value
  // of -1 marks a canonical opcode, and other values name the opcode whose handler is used
  // instead.
  share_handlers(table.data());

  int count = 0;
  for (uint32_t i = 0; i < 65536; ++i) {
    const DecodedOp& op = table[i];
    // Opcodes without an instruction, and those served by another opcode, get no handler of their
    // own; they appear only in the serving table written at the end.
    if (op.mnemonic == 0 || op.shared != -1) continue;
    int S = static_cast<int>(op.size);
    int SK = template_kind(op.src_kind, quick_kind(op));
    // Position 255 is passed on as 0, here and for the destination; other positions go through
    // unchanged.
    int SP = op.src_pos == 255 ? 0 : op.src_pos;
    int DK = template_kind(op.dst_kind, 0);
    int DP = op.dst_pos == 255 ? 0 : op.dst_pos;
    int cc = condition_of(op);
    // The order size, source kind, source position, destination kind, destination position is a
    // contract with the template parameters. All are plain integers, so a swapped pair could still
    // compile and select the wrong operands.
    std::string binary = join({S, SK, SP, DK, DP});
    std::string unary = join({S, SK, SP});
    std::string name;
    // The first group of cases relies on this default. A new case for another family must set
    // family itself, or its line lands in the alu files.
    int family = ALU;
    switch (op.mnemonic) {
      case M_OR: name = "op_alu<ALU_OR, " + binary + ">"; break;
      case M_AND: name = "op_alu<ALU_AND, " + binary + ">"; break;
      case M_EOR: name = "op_alu<ALU_EOR, " + binary + ">"; break;
      case M_ADD: name = "op_alu<ALU_ADD, " + binary + ">"; break;
      case M_SUB: name = "op_alu<ALU_SUB, " + binary + ">"; break;
      case M_CMP:
      case M_CMPM: name = "op_alu<ALU_CMP, " + binary + ">"; break;
      case M_ADDA: name = "op_alu_address<ALU_ADD, " + binary + ">"; break;
      case M_SUBA: name = "op_alu_address<ALU_SUB, " + binary + ">"; break;
      case M_CMPA: name = "op_alu_address<ALU_CMP, " + binary + ">"; break;
      case M_ADDX: name = "op_addx<ALU_ADD, " + binary + ">"; break;
      case M_SUBX: name = "op_addx<ALU_SUB, " + binary + ">"; break;
      case M_NEG: name = "op_unary<UN_NEG, " + unary + ">"; break;
      case M_NEGX: name = "op_unary<UN_NEGX, " + unary + ">"; break;
      case M_CLR: name = "op_unary<UN_CLR, " + unary + ">"; break;
      case M_NOT: name = "op_unary<UN_NOT, " + unary + ">"; break;
      case M_TST: name = "op_unary<UN_TST, " + unary + ">"; break;
      case M_ORSR: name = "op_logic_sr<ALU_OR, " + join({S}) + ">"; break;
      case M_ANDSR: name = "op_logic_sr<ALU_AND, " + join({S}) + ">"; break;
      case M_EORSR: name = "op_logic_sr<ALU_EOR, " + join({S}) + ">"; break;

      case M_MOVE: family = MOVE; name = "op_move<" + binary + ">"; break;
      case M_MOVEA: family = MOVE; name = "op_movea<" + binary + ">"; break;
      case M_MVSR2: family = MOVE; name = "op_move_from_sr<" + unary + ">"; break;
      case M_MV2SR: family = MOVE; name = "op_move_to_sr<" + unary + ">"; break;
      case M_SWAP: family = MOVE; name = "op_swap<" + join({SP}) + ">"; break;
      case M_EXT: family = MOVE; name = "op_ext<" + unary + ">"; break;
      case M_MVMLE: family = MOVE; name = "op_movem_to_memory<" + unary + ">"; break;
      case M_MVMEL: family = MOVE; name = "op_movem_to_registers<" + unary + ">"; break;
      case M_EXG: family = MOVE; name = "op_exg<" + binary + ">"; break;
      case M_LEA: family = MOVE; name = "op_lea<" + binary + ">"; break;
      case M_PEA: family = MOVE; name = "op_pea<" + unary + ">"; break;
      case M_LINK: family = MOVE; name = "op_link<" + join({SP}) + ">"; break;
      case M_UNLK: family = MOVE; name = "op_unlk<" + join({SP}) + ">"; break;
      case M_MVR2USP: family = MOVE; name = "op_move_usp<true, " + join({SP}) + ">"; break;
      case M_MVUSP2R: family = MOVE; name = "op_move_usp<false, " + join({SP}) + ">"; break;
      // The two directions pass their positions in opposite order, so op_movep sees one layout.
      // Source 9 with destination 0 here, and source 0 with destination 9 in the next case, both
      // give 0 then 9.
      case M_MVPRM: family = MOVE; name = "op_movep<true, " + join({S, DP, SP}) + ">"; break;
      case M_MVPMR: family = MOVE; name = "op_movep<false, " + join({S, SP, DP}) + ">"; break;

      case M_BCC: family = FLOW; name = "op_bcc<" + join({cc, S}) + ">"; break;
      case M_BSR: family = FLOW; name = "op_bsr<" + join({S}) + ">"; break;
      case M_DBCC: family = FLOW; name = "op_dbcc<" + join({cc, SP}) + ">"; break;
      case M_SCC: family = FLOW; name = "op_scc<" + join({cc, SK, SP}) + ">"; break;
      case M_JMP: family = FLOW; name = "op_jmp<" + join({SK, SP}) + ">"; break;
      case M_JSR: family = FLOW; name = "op_jsr<" + join({SK, SP}) + ">"; break;
      case M_RTS: family = FLOW; name = "op_rts"; break;
      case M_RTR: family = FLOW; name = "op_rtr"; break;
      case M_RTE: family = FLOW; name = "op_rte"; break;
      case M_RTD: family = FLOW; name = "op_rtd"; break;
      case M_NOP: family = FLOW; name = "op_nop"; break;
      case M_RESET: family = FLOW; name = "op_reset"; break;
      case M_STOP: family = FLOW; name = "op_stop"; break;
      case M_TRAP: family = FLOW; name = "op_trap<" + join({SP}) + ">"; break;
      case M_TRAPV: family = FLOW; name = "op_trapv"; break;
      case M_CHK: family = FLOW; name = "op_chk<" + binary + ">"; break;

      case M_ASR: case M_ASL: case M_LSR: case M_LSL:
      case M_ROL: case M_ROR: case M_ROXL: case M_ROXR:
        family = SHIFT;
        // The subtraction needs the eight mnemonics to be consecutive and in table order. An
        // offset of 2 picks "SH_LS, false", which supplies two template arguments at once.
        name = std::string("op_shift<") + SHIFT_KINDS[op.mnemonic - M_ASR] + ", " + binary + ">";
        break;
      case M_ASRW: case M_ASLW: case M_LSRW: case M_LSLW:
      case M_ROLW: case M_RORW: case M_ROXLW: case M_ROXRW:
        family = SHIFT;
        // Same table, counted from M_ASRW, but with one operand's arguments only.
        name = std::string("op_shift_memory<") + SHIFT_KINDS[op.mnemonic - M_ASRW] + ", " + unary + ">";
        break;

      case M_BTST: family = BITS; name = "op_bit<BIT_TST, " + binary + ">"; break;
      case M_BCHG: family = BITS; name = "op_bit<BIT_CHG, " + binary + ">"; break;
      case M_BCLR: family = BITS; name = "op_bit<BIT_CLR, " + binary + ">"; break;
      case M_BSET: family = BITS; name = "op_bit<BIT_SET, " + binary + ">"; break;
      case M_ABCD: family = BITS; name = "op_bcd<false, " + binary + ">"; break;
      case M_SBCD: family = BITS; name = "op_bcd<true, " + binary + ">"; break;
      case M_NBCD: family = BITS; name = "op_nbcd<" + unary + ">"; break;
      case M_MULU: family = BITS; name = "op_mul<false, " + binary + ">"; break;
      case M_MULS: family = BITS; name = "op_mul<true, " + binary + ">"; break;
      case M_DIVU: family = BITS; name = "op_div<false, " + binary + ">"; break;
      case M_DIVS: family = BITS; name = "op_div<true, " + binary + ">"; break;
      default: unknown(i, op);
    }
    char line[160];
    // The whole line must fit in 160 bytes with its terminator, as snprintf cuts off the rest.
    std::snprintf(line, sizeof line, "{%s, 0x%04x},\n", name.c_str(), i);
    families[family].lines.push_back(line);
    ++count;
  }

  for (const Family& f : families) {
    // Rounds up so that no line is left over: 10 lines in 4 parts give 3 per part, split 3, 3, 3
    // and 1.
    size_t per_part = (f.lines.size() + f.parts - 1) / f.parts;
    for (int part = 0; part < f.parts; ++part) {
      std::string array = std::string("HANDLERS_") + f.file + "_" + std::to_string(part);
      std::string path = std::string(argv[1]) + "/handlers_" + f.file + "_" + std::to_string(part) + ".cpp";
      // Written under a temporary name and renamed once complete, so a half-written file never
      // stands under the final name.
      std::string tmp = path + ".tmp";
      FILE* out = std::fopen(tmp.c_str(), "w");
      if (!out) {
        std::perror(tmp.c_str());
        return 1;
      }
      std::fprintf(out, "// Generated by cpu-handler-gen: canonical opcodes of the %s handlers.\n", f.file);
      std::fprintf(out, "#include \"cpu/%s\"\n\n", f.header);
      // A const array at namespace scope has internal linkage in C++; the extern declaration
      // before it makes it visible to other translation units.
      std::fprintf(out, "extern const HandlerEntry %s[];\nconst HandlerEntry %s[] = {\n", array.c_str(), array.c_str());
      // Both bounds are needed. With 5 lines in 4 parts, each takes up to 2, and the last part
      // starts at 6, past the end, so it holds just the terminator.
      for (size_t k = part * per_part; k < f.lines.size() && k < (part + 1) * per_part; ++k)
        std::fputs(f.lines[k].c_str(), out);
      // The null entry ends the list for a reader that has no count, and keeps the array from
      // being empty.
      std::fprintf(out, "{nullptr, 0}};\n");
      // Closing flushes the remaining buffered output, so the rename is tried only if that
      // succeeded.
      if (std::fclose(out) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::perror(path.c_str());
        return 1;
      }
    }
  }
  // For every opcode word the canonical opcode whose handler serves it, so
  // that start-up fills the dispatch table without parsing the definitions.
  // 0xFFFF, a line-F word, stands for no instruction.
  {
    std::string path = std::string(argv[1]) + "/serving_opcodes.cpp";
    std::string tmp = path + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out) {
      std::perror(tmp.c_str());
      return 1;
    }
    std::fprintf(out, "// Generated by cpu-handler-gen: the canonical opcode that serves each opcode word.\n");
    std::fprintf(out, "#include <cstdint>\n\nextern const uint16_t ServingOpcode[65536];\n");
    std::fprintf(out, "const uint16_t ServingOpcode[65536] = {\n");
    for (uint32_t i = 0; i < 65536; ++i) {
      const DecodedOp& op = table[i];
      // A canonical opcode maps to itself. If 0x1234 had shared set to 0x1200, its entry would be
      // 0x1200.
      uint32_t serving = op.mnemonic == 0 ? 0xFFFF : op.shared == -1 ? i : static_cast<uint32_t>(op.shared);
      std::fprintf(out, "0x%04x,%s", serving, i % 16 == 15 ? "\n" : "");
    }
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), path.c_str()) != 0) {
      std::perror(path.c_str());
      return 1;
    }
  }
  // If this word were a canonical instruction, its own entry would also read 0xFFFF and could not
  // be told from the marker for no instruction.
  if (table[0xFFFF].mnemonic != 0) {
    std::fprintf(stderr, "cpu-handler-gen: 0xFFFF is an instruction and cannot stand for none\n");
    return 1;
  }
  std::printf("cpu-handler-gen: %d canonical opcodes\n", count);
  return 0;
}
