// Expands the definition table into one DecodedOp per opcode word and finds
// the opcodes that differ from a lower one only in register numbers or quick
// values, so that they can share its handler.
#include "cpu/decoder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The built-in tables disagree with themselves: nothing sensible can run.
[[noreturn]] void table_fault() { std::abort(); }

struct Fields {
  uint32_t value[FIELD_CODES];
  uint8_t pos[FIELD_CODES];
  bool present[FIELD_CODES];
};

struct Operand {
  uint32_t kind = K_NONE;
  uint8_t reg = 0;
  uint8_t pos = 255;
  int quick = Q_NONE;
};

constexpr const char* KIND_NAMES[] = {"Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16",
                                      "Ad8r", "absw", "absl", "PC16", "PC8r", "Immd"};

uint32_t kind_by_name(const char* name, size_t length) {
  for (uint32_t k = 0; k < sizeof KIND_NAMES / sizeof KIND_NAMES[0]; ++k)
    if (std::strlen(KIND_NAMES[k]) == length && std::memcmp(KIND_NAMES[k], name, length) == 0) return k;
  table_fault();
}

// Applies a bracketed restriction starting at '['; returns false if the
// combination is rejected. `p` is left after the closing bracket.
bool restrict_kind(const char*& p, uint32_t& kind) {
  ++p;  // '['
  bool negate = *p == '!';
  if (negate) ++p;
  bool listed = false;
  bool range = false;
  uint32_t range_to = 0;
  for (;;) {
    const char* start = p;
    while (*p && *p != ',' && *p != ']' && *p != '-') ++p;
    uint32_t k = kind_by_name(start, static_cast<size_t>(p - start));
    if (*p == '-') {
      ++p;
      const char* to = p;
      while (*p && *p != ']') ++p;
      range = true;
      range_to = kind_by_name(to, static_cast<size_t>(p - to));
    }
    if (k == kind) listed = true;
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != ']') table_fault();
    ++p;
    break;
  }
  if (negate) return !listed;
  if (!listed) return false;
  if (range) kind = range_to;
  return true;
}

// Parses one operand at p (up to ',' or the end). Returns false to reject.
bool parse_operand(const char*& p, const Fields& f, bool first, uint32_t size, Operand& out) {
  bool is_d = false;
  bool is_immediate = false;
  char c = *p++;
  if (c == '#') {
    is_immediate = true;
    char v = *p++;
    switch (v) {
      case '0': out.kind = K_IMM0; break;
      case '1': out.kind = K_IMM1; break;
      case '2': out.kind = K_IMM2; break;
      case 'z': out.kind = K_IMMD; break;
      case 'i':
        out.kind = K_QUICK;
        out.quick = Q_IMM8;
        if (f.present[F_DISP8]) {
          out.reg = static_cast<uint8_t>(f.value[F_DISP8]);
          out.pos = f.pos[F_DISP8];
        } else {
          out.reg = static_cast<uint8_t>(f.value[F_IMM8]);
          out.pos = f.pos[F_IMM8];
        }
        break;
      case 'j':
        out.kind = K_QUICK;
        out.quick = Q_QUICK3;
        out.reg = static_cast<uint8_t>(f.value[F_QUICK3]);
        out.pos = f.pos[F_QUICK3];
        break;
      case 'J':
        out.kind = K_QUICK;
        out.quick = Q_VECTOR;
        out.reg = static_cast<uint8_t>(f.value[F_VECTOR]);
        out.pos = f.pos[F_VECTOR];
        break;
      default: table_fault();
    }
    if (out.kind != K_QUICK) out.pos = 255;
  } else if (c == 'D' || c == 'A') {
    char r = *p++;
    int code = r == 'r' ? F_REG_R : r == 'R' ? F_REG_RR : -1;
    if (code < 0) table_fault();
    out.reg = static_cast<uint8_t>(f.value[code]);
    out.pos = f.pos[code];
    out.kind = c == 'D' ? K_DREG : K_AREG;
    if (c == 'A' && *p == 'p') {
      out.kind = K_APDI;
      ++p;
    } else if (c == 'A' && *p == 'P') {
      out.kind = K_AIPI;
      ++p;
    }
  } else if (c == 's' || c == 'd') {
    is_d = c == 'd';
    uint32_t mode = f.value[is_d ? F_DMODE : F_SMODE];
    uint32_t reg = f.value[is_d ? F_DREG : F_SREG];
    uint8_t reg_pos = f.pos[is_d ? F_DREG : F_SREG];
    out.reg = static_cast<uint8_t>(reg);
    if (mode < 7) {
      out.kind = mode;
      out.pos = reg_pos;
    } else {
      if (reg > 4) return false;
      out.kind = K_ABSW + reg;
      out.pos = 255;
    }
    if (*p == '[' && !restrict_kind(p, out.kind)) return false;
  } else {
    table_fault();
  }
  // Only the kinds with a register field in the opcode keep a position.
  bool keeps_position = out.kind <= K_AD8R || (first && out.kind == K_QUICK);
  if (!keeps_position || (!first && is_immediate)) out.pos = 255;
  if (is_d && (out.kind == K_PC16 || out.kind == K_PC8R || out.kind == K_IMMD)) return false;
  if (out.kind == K_AREG && size == 1) return false;
  return true;
}

// Decodes one combination of one definition into `op`; false if rejected.
bool decode_combination(const InstrDef& def, uint32_t k, uint16_t& opcode, DecodedOp& op) {
  Fields f{};
  opcode = def.bits;
  int n = def.variable_count;
  int v = 0;
  for (int bit = 15; bit >= 0; --bit) {
    if (def.fixed_mask & (1u << bit)) continue;
    uint32_t b = (k >> (n - 1 - v)) & 1;
    uint8_t code = def.field_codes[v];
    if (code < F_COND || code >= FIELD_CODES) table_fault();
    f.value[code] = f.value[code] << 1 | b;
    f.pos[code] = static_cast<uint8_t>(bit);
    f.present[code] = true;
    opcode = static_cast<uint16_t>(opcode | (b << bit));
    ++v;
  }
  if (v != n) table_fault();
  if (f.value[F_QUICK3] == 0) f.value[F_QUICK3] = 8;
  if (f.present[F_SIZE] && f.value[F_SIZE] == 3) return false;
  if (f.present[F_BCOND] && f.value[F_BCOND] == 1) return false;
  if (f.present[F_DISP8] && f.value[F_DISP8] == 0) return false;
  uint32_t cond = f.present[F_BCOND] ? f.value[F_BCOND] : f.value[F_COND];

  // Mnemonic, with the size letter and the direction replacement.
  char name[16];
  size_t length = 0;
  uint32_t size = 0;
  const char* p = def.text;
  for (; *p && *p != ' ' && *p != '.'; ++p) {
    char c = *p;
    if (c == 'f') {
      if (!f.present[F_DIR] || f.value[F_DIR] > 1) table_fault();
      c = f.value[F_DIR] ? 'L' : 'R';
    }
    if (length + 1 >= sizeof name) table_fault();
    name[length++] = c;
  }
  name[length] = 0;
  if (*p == '.') {
    ++p;
    switch (*p++) {
      case 'B': size = 1; break;
      case 'W': size = 2; break;
      case 'L': size = 3; break;
      case 'z': size = f.value[F_SIZE] + 1; break;
      default: table_fault();
    }
  }
  while (*p == ' ') ++p;

  Operand first, second;
  uint8_t flags = 0;
  if (*p) {
    if (!parse_operand(p, f, true, size, first)) return false;
    flags |= DF_FIRST;
    if (*p == ',') {
      ++p;
      if (!parse_operand(p, f, false, size, second)) return false;
      flags |= DF_SECOND;
    }
    if (*p) table_fault();
  }
  flags = static_cast<uint8_t>(flags | first.quick << DF_QUICK_SHIFT | cond << DF_COND_SHIFT);

  uint32_t mnemonic = MNEMONIC_COUNT;
  for (uint32_t m = 0; m < MNEMONIC_COUNT; ++m)
    if (std::strcmp(MnemonicTable[m], name) == 0) {
      mnemonic = m;
      break;
    }
  if (mnemonic == MNEMONIC_COUNT) table_fault();
  if (mnemonic == M_BTST || mnemonic == M_BCHG || mnemonic == M_BCLR || mnemonic == M_BSET)
    size = second.kind == K_DREG ? 3 : 1;

  op.mnemonic = mnemonic;
  op.size = size;
  op.src_kind = first.kind;
  op.src_reg = first.reg;
  op.src_pos = first.pos;
  op.dst_kind = second.kind;
  op.dst_reg = second.reg;
  op.dst_pos = second.pos;
  op.flags = flags;
  op.privilege = static_cast<uint8_t>(def.privilege);
  return true;
}

bool same_handler(const DecodedOp& a, const DecodedOp& b) {
  if (a.mnemonic != b.mnemonic || a.size != b.size) return false;
  if ((a.flags & (DF_FIRST | DF_SECOND)) != (b.flags & (DF_FIRST | DF_SECOND))) return false;
  if ((a.flags & DF_FIRST) &&
      (a.src_pos != b.src_pos || a.src_kind != b.src_kind || quick_kind(a) != quick_kind(b)))
    return false;
  if ((a.flags & DF_SECOND) && (a.dst_pos != b.dst_pos || a.dst_kind != b.dst_kind)) return false;
  return true;
}

}  // namespace

void parse_definitions(DecodedOp* table) {
  for (uint32_t i = 0; i < 65536; ++i) {
    table[i] = DecodedOp{};
    table[i].shared = -1;
    table[i].mnemonic = 0;
    table[i].src_kind = table[i].dst_kind = K_NONE;
    table[i].src_pos = table[i].dst_pos = 255;
  }
  for (const InstrDef& def : DefTable) {
    uint32_t combinations = 1u << def.variable_count;
    for (uint32_t k = 0; k < combinations; ++k) {
      uint16_t opcode;
      DecodedOp op{};
      op.shared = -1;
      if (!decode_combination(def, k, opcode, op)) continue;
      if (table[opcode].mnemonic != 0) std::fprintf(stderr, "Double match: %x: %s\n", opcode, def.text);
      table[opcode] = op;
    }
  }
}

void share_handlers(DecodedOp* table) {
  for (uint32_t i = 0; i < 65536; ++i) {
    const DecodedOp& op = table[i];
    if (op.mnemonic == 0 || op.shared != -1) continue;
    uint32_t src_width = 0, dst_width = 0;
    if (op.src_pos != 255) {
      int q = quick_kind(op);
      src_width = q == Q_IMM8 ? 8 : q == Q_VECTOR ? 4 : 3;
    }
    if (op.dst_pos != 255) dst_width = 3;
    uint32_t src_mask = ((1u << src_width) - 1) << (op.src_pos == 255 ? 0 : op.src_pos);
    uint32_t dst_mask = ((1u << dst_width) - 1) << (op.dst_pos == 255 ? 0 : op.dst_pos);
    uint32_t base = i & ~src_mask & ~dst_mask;
    for (uint32_t s = 0; s < (1u << src_width); ++s) {
      for (uint32_t d = 0; d < (1u << dst_width); ++d) {
        uint32_t v = base;
        v |= src_width ? s << op.src_pos : (i & src_mask);
        v |= dst_width ? d << op.dst_pos : (i & dst_mask);
        v &= 0xFFFF;
        if (v != i && same_handler(table[v], op)) table[v].shared = static_cast<int32_t>(i);
      }
    }
  }
}
