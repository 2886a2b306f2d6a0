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

// Values of one combination, indexed by FieldCode. pos holds the lowest opcode bit of the field,
// and present tells a field that is zero from one the definition lacks.
struct Fields {
  uint32_t value[FIELD_CODES];
  uint8_t pos[FIELD_CODES];
  bool present[FIELD_CODES];
};

// reg carries either a register number or a quick value, depending on kind. A pos of 255 means
// that no opcode bits of this operand may vary within a shared handler.
struct Operand {
  uint32_t kind = K_NONE;
  uint8_t reg = 0;
  uint8_t pos = 255;
  int quick = Q_NONE;
};

// The order must follow Kind from K_DREG to K_IMMD, because kind_by_name returns the index as the
// kind.
constexpr const char* KIND_NAMES[] = {"Dreg", "Areg", "Aind", "Aipi", "Apdi", "Ad16",
                                      "Ad8r", "absw", "absl", "PC16", "PC8r", "Immd"};

uint32_t kind_by_name(const char* name, size_t length) {
  for (uint32_t k = 0; k < sizeof KIND_NAMES / sizeof KIND_NAMES[0]; ++k)
    if (std::strlen(KIND_NAMES[k]) == length && std::memcmp(KIND_NAMES[k], name, length) == 0) return k;
  table_fault();
}

// An operand of a definition text, read once per definition; only the
// field values differ between its combinations.
struct OperandForm {
  char type = 0;        // '#', 'D', 'A', 's' or 'd'
  char letter = 0;      // after '#': 0 1 2 z i j J; after D or A: r or R
  uint32_t fixed_kind = K_NONE;
  bool restricted = false;
  bool negate = false;
  uint32_t listed = 0;  // bit per kind named in the restriction
  // With a "-", range_to replaces the kind of an operand that passed the restriction; it is not
  // the upper end of an interval.
  bool range = false;
  uint32_t range_to = 0;
};

struct DefinitionForm {
  uint32_t mnemonic[2];  // for direction 0 and 1 (the same without an "f")
  bool uses_direction = false;
  char size_letter = 0;  // 0, B, W, L or z
  int operand_count = 0;
  OperandForm operands[2];
  uint8_t positions[16];  // bit position of each variable bit, high first
  // Each field's bits form one run in the pattern (true of every entry of
  // the table): then a field is a slice of the combination number.
  bool contiguous = false;
  int field_count = 0;
  // shift locates the field in the combination number, low locates it in the opcode word.
  struct Slice {
    uint8_t code, shift, width, low;
  } slices[8];
};

uint32_t mnemonic_number(const char* name) {
  for (uint32_t m = 0; m < MNEMONIC_COUNT; ++m)
    if (std::strcmp(MnemonicTable[m], name) == 0) return m;
  table_fault();
}

// Enters with p on '[' and leaves it just past ']'. A '-' part has to come last, since its name
// runs up to the ']' and a comma inside it would match no kind.
void read_restriction(const char*& p, OperandForm& form) {
  ++p;  // '['
  form.restricted = true;
  form.negate = *p == '!';
  if (form.negate) ++p;
  for (;;) {
    const char* start = p;
    while (*p && *p != ',' && *p != ']' && *p != '-') ++p;
    form.listed |= 1u << kind_by_name(start, static_cast<size_t>(p - start));
    if (*p == '-') {
      ++p;
      const char* to = p;
      while (*p && *p != ']') ++p;
      form.range = true;
      form.range_to = kind_by_name(to, static_cast<size_t>(p - to));
    }
    if (*p == ',') {
      ++p;
      continue;
    }
    if (*p != ']') table_fault();
    ++p;
    return;
  }
}

void read_operand(const char*& p, OperandForm& form) {
  form.type = *p++;
  switch (form.type) {
    case '#':
      form.letter = *p++;
      // strchr also finds the terminating zero, so a text that ends here needs the second test to
      // be refused.
      if (!std::strchr("012zijJ", form.letter) || !form.letter) table_fault();
      break;
    case 'D':
    case 'A':
      form.letter = *p++;
      if (form.letter != 'r' && form.letter != 'R') table_fault();
      form.fixed_kind = form.type == 'D' ? K_DREG : K_AREG;
      if (form.type == 'A' && *p == 'p') {
        form.fixed_kind = K_APDI;
        ++p;
      } else if (form.type == 'A' && *p == 'P') {
        form.fixed_kind = K_AIPI;
        ++p;
      }
      break;
    case 's':
    case 'd':
      if (*p == '[') read_restriction(p, form);
      break;
    default: table_fault();
  }
}

// Parses the text as name, optional ".size" and up to two operands, then matches the clear bits of
// fixed_mask with field_codes. Any mismatch aborts, so later code can rely on the form without
// checking it again.
DefinitionForm read_definition(const InstrDef& def) {
  DefinitionForm form{};
  char name[16];
  size_t length = 0;
  const char* p = def.text;
  size_t direction_at = 0;
  for (; *p && *p != ' ' && *p != '.'; ++p) {
    if (length + 1 >= sizeof name) table_fault();
    if (*p == 'f') {
      form.uses_direction = true;
      direction_at = length;
    }
    name[length++] = *p;
  }
  name[length] = 0;
  for (int f = 0; f < 2; ++f) {
    // The 'f' is a placeholder: "ASf" is looked up as "ASR" for direction 0 and as "ASL" for
    // direction 1.
    if (form.uses_direction) name[direction_at] = f ? 'L' : 'R';
    form.mnemonic[f] = mnemonic_number(name);
  }
  if (*p == '.') {
    ++p;
    form.size_letter = *p++;
    if (!form.size_letter || !std::strchr("BWLz", form.size_letter)) table_fault();
  }
  while (*p == ' ') ++p;
  while (*p) {
    if (form.operand_count == 2) table_fault();
    read_operand(p, form.operands[form.operand_count++]);
    if (*p == ',') ++p;
    else if (*p) table_fault();
  }
  int v = 0;
  for (int bit = 15; bit >= 0; --bit) {
    // Clear mask bits are the variable ones. Walking down from bit 15 pairs them with field_codes
    // in order, so the first code belongs to the highest variable bit.
    if (def.fixed_mask & (1u << bit)) continue;
    if (v >= 16) table_fault();
    uint8_t code = def.field_codes[v];
    if (code < F_COND || code >= FIELD_CODES) table_fault();
    form.positions[v++] = static_cast<uint8_t>(bit);
  }
  if (v != def.variable_count) table_fault();
  bool has_direction_field = false;
  for (int k = 0; k < v; ++k) has_direction_field |= def.field_codes[k] == F_DIR;
  if (form.uses_direction && !has_direction_field) table_fault();

  form.contiguous = true;
  bool seen[FIELD_CODES] = {};
  for (int k = 0; k < v && form.contiguous;) {
    uint8_t code = def.field_codes[k];
    int run = 1;
    while (k + run < v && def.field_codes[k + run] == code && form.positions[k + run] == form.positions[k] - run) ++run;
    // A code met again after its run ended has split bits, and a ninth run has no slot. Either way
    // decode_combination falls back to gathering bit by bit, and the slices filled so far go
    // unused.
    if (seen[code] || form.field_count == 8) {
      form.contiguous = false;
      break;
    }
    seen[code] = true;
    // The combination number has its highest bit first, so the shift counts the variable bits
    // after the run. With six variable bits in two runs of three, the shifts are 3 and 0.
    form.slices[form.field_count++] = {code, static_cast<uint8_t>(v - k - run), static_cast<uint8_t>(run),
                                       form.positions[k + run - 1]};
    k += run;
  }
  return form;
}

// Gives one operand its kind, register and position for one combination;
// false rejects the combination.
__attribute__((always_inline)) inline bool place_operand(const OperandForm& form, const Fields& f, bool first,
                                                          uint32_t size, Operand& out) {
  bool is_d = form.type == 'd';
  if (form.type == '#') {
    switch (form.letter) {
      case '0': out.kind = K_IMM0; break;
      case '1': out.kind = K_IMM1; break;
      case '2': out.kind = K_IMM2; break;
      case 'z': out.kind = K_IMMD; break;
      case 'i': {
        // An 'i' operand reads whichever 8-bit field the pattern has, with F_DISP8 taking
        // precedence.
        int code = f.present[F_DISP8] ? F_DISP8 : F_IMM8;
        out.kind = K_QUICK;
        out.quick = Q_IMM8;
        out.reg = static_cast<uint8_t>(f.value[code]);
        out.pos = f.pos[code];
        break;
      }
      case 'j':
        out.kind = K_QUICK;
        out.quick = Q_QUICK3;
        out.reg = static_cast<uint8_t>(f.value[F_QUICK3]);
        out.pos = f.pos[F_QUICK3];
        break;
      default:  // 'J'
        out.kind = K_QUICK;
        out.quick = Q_VECTOR;
        out.reg = static_cast<uint8_t>(f.value[F_VECTOR]);
        out.pos = f.pos[F_VECTOR];
        break;
    }
    // Only the first operand's quick value keeps its position.
    if (out.kind != K_QUICK || !first) out.pos = 255;
  } else if (form.type == 'D' || form.type == 'A') {
    int code = form.letter == 'r' ? F_REG_R : F_REG_RR;
    out.kind = form.fixed_kind;
    out.reg = static_cast<uint8_t>(f.value[code]);
    out.pos = f.pos[code];
  } else {
    uint32_t mode = f.value[is_d ? F_DMODE : F_SMODE];
    uint32_t reg = f.value[is_d ? F_DREG : F_SREG];
    out.reg = static_cast<uint8_t>(reg);
    // Modes 0 to 6 equal the Kind values K_DREG to K_AD8R, so the mode serves directly as the
    // kind.
    if (mode < 7) {
      out.kind = mode;
      out.pos = f.pos[is_d ? F_DREG : F_SREG];
    } else {
      // In mode 7 the register bits select the addressing form instead of a register: 2 gives
      // K_ABSW + 2, which is K_PC16. Values 5 to 7 name no form. As these bits choose the kind,
      // they must not be varied when handlers are shared, hence position 255.
      if (reg > 4) return false;
      out.kind = K_ABSW + reg;
      out.pos = 255;
    }
    if (form.restricted) {
      // The test uses the kind as encoded; a range replacement comes only afterwards.
      bool listed = (form.listed >> out.kind) & 1;
      if (form.negate ? listed : !listed) return false;
      if (form.range) out.kind = form.range_to;
    }
  }
  // The branches above already clear pos for such kinds, except when a range replacement has just
  // turned a register mode into one without a register.
  if (out.kind > K_AD8R && out.kind != K_QUICK) out.pos = 255;
  // PC-relative and immediate operands can't be written to. The check goes by the letter 'd', so a
  // second operand spelled 's' may still use them.
  if (is_d && (out.kind == K_PC16 || out.kind == K_PC8R || out.kind == K_IMMD)) return false;
  // Address registers have no byte access. size here is the one from the definition text, before
  // the bit instructions override it.
  if (out.kind == K_AREG && size == 1) return false;
  return true;
}

// Decodes combination k of a definition; false if it is rejected.
__attribute__((always_inline)) inline bool decode_combination(const InstrDef& def, const DefinitionForm& form,
                                                              uint32_t k, Fields& f, uint16_t& opcode,
                                                              DecodedOp& op) {
  opcode = def.bits;
  if (form.contiguous) {
    // Fields the definition does not have stay zero from the caller's one
    // clear per definition; its own are all written here.
    for (int i = 0; i < form.field_count; ++i) {
      const auto& slice = form.slices[i];
      // For shift 3 and width 3, combination 46 (binary 101110) yields 5.
      uint32_t value = (k >> slice.shift) & ((1u << slice.width) - 1);
      f.value[slice.code] = value;
      f.pos[slice.code] = slice.low;
      f.present[slice.code] = true;
      opcode = static_cast<uint16_t>(opcode | value << slice.low);
    }
  } else {
    // Values are built by shifting bits into the previous content, so leftovers of the last
    // combination have to go first.
    std::memset(&f, 0, sizeof f);
    int n = def.variable_count;
    for (int v = 0; v < n; ++v) {
      uint32_t b = (k >> (n - 1 - v)) & 1;
      uint8_t code = def.field_codes[v];
      uint8_t bit = form.positions[v];
      f.value[code] = f.value[code] << 1 | b;
      // Bits arrive from high to low, so the last write leaves the lowest position.
      f.pos[code] = bit;
      f.present[code] = true;
      opcode = static_cast<uint16_t>(opcode | (b << bit));
    }
  }
  // A quick field of 0 stands for 8. The opcode is already assembled, so it keeps the zero bits.
  if (f.value[F_QUICK3] == 0) f.value[F_QUICK3] = 8;  // also when there is no j field
  // These encodings belong to other instructions or forms: size 3 is no operand size, branch
  // condition 1 is BSR, and displacement 0 announces an extension word. Rejecting them leaves the
  // table entry free for another definition.
  if (f.present[F_SIZE] && f.value[F_SIZE] == 3) return false;
  if (f.present[F_BCOND] && f.value[F_BCOND] == 1) return false;
  if (f.present[F_DISP8] && f.value[F_DISP8] == 0) return false;
  uint32_t cond = f.present[F_BCOND] ? f.value[F_BCOND] : f.value[F_COND];

  uint32_t size = 0;
  switch (form.size_letter) {
    case 'B': size = 1; break;
    case 'W': size = 2; break;
    case 'L': size = 3; break;
    case 'z': size = f.value[F_SIZE] + 1; break;
    default: break;
  }

  Operand first, second;
  uint8_t flags = 0;
  if (form.operand_count >= 1) {
    if (!place_operand(form.operands[0], f, true, size, first)) return false;
    flags |= DF_FIRST;
  }
  if (form.operand_count == 2) {
    if (!place_operand(form.operands[1], f, false, size, second)) return false;
    flags |= DF_SECOND;
  }
  // With both operands, quick kind 3 and condition 6 this gives 3 + 12 + 96 = 0x6F. The condition
  // has to fit in four bits, and a quick kind of the second operand is not recorded.
  flags = static_cast<uint8_t>(flags | first.quick << DF_QUICK_SHIFT | cond << DF_COND_SHIFT);

  uint32_t mnemonic = form.mnemonic[form.uses_direction ? f.value[F_DIR] & 1 : 0];
  // Bit instructions work on a long in a data register and on a byte elsewhere, so the size
  // depends on the placed second operand.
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

// Register numbers, quick values, condition and privilege are not compared. Positions are, because
// a shared handler has to find the register or quick bits at the same place in the opcode.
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

// Mnemonic 0 marks a word without a definition. If two definitions produce the same word, a
// message goes to stderr and the later one wins.
void parse_definitions(DecodedOp* table) {
  for (uint32_t i = 0; i < 65536; ++i) {
    table[i] = DecodedOp{};
    table[i].shared = -1;
    table[i].mnemonic = 0;
    table[i].src_kind = table[i].dst_kind = K_NONE;
    table[i].src_pos = table[i].dst_pos = 255;
  }
  for (const InstrDef& def : DefTable) {
    DefinitionForm form = read_definition(def);
    Fields f;
    std::memset(&f, 0, sizeof f);
    // read_definition has checked variable_count against the clear mask bits, so it is at most 16.
    uint32_t combinations = 1u << def.variable_count;
    for (uint32_t k = 0; k < combinations; ++k) {
      uint16_t opcode;
      DecodedOp op;
      op.shared = -1;
      if (!decode_combination(def, form, k, f, opcode, op)) continue;
      if (table[opcode].mnemonic != 0) std::fprintf(stderr, "Double match: %x: %s\n", opcode, def.text);
      table[opcode] = op;
    }
  }
}

// Needs a table filled by parse_definitions. Words are visited in ascending order and each
// unclaimed one claims its matches, so the lowest of a group keeps shared at -1 and the others
// hold its opcode.
void share_handlers(DecodedOp* table) {
  for (uint32_t i = 0; i < 65536; ++i) {
    const DecodedOp& op = table[i];
    if (op.mnemonic == 0 || op.shared != -1) continue;
    uint32_t src_width = 0, dst_width = 0;
    if (op.src_pos != 255) {
      int q = quick_kind(op);
      // Plain registers and Q_QUICK3 both take three bits.
      src_width = q == Q_IMM8 ? 8 : q == Q_VECTOR ? 4 : 3;
    }
    if (op.dst_pos != 255) dst_width = 3;
    // Position 255 would be an invalid shift count, so it is replaced by 0; the width is 0 then
    // and the mask is empty.
    uint32_t src_mask = ((1u << src_width) - 1) << (op.src_pos == 255 ? 0 : op.src_pos);
    uint32_t dst_mask = ((1u << dst_width) - 1) << (op.dst_pos == 255 ? 0 : op.dst_pos);
    // For i = 0xD040 with source position 0 and destination position 9, the masks are 0x7 and
    // 0xE00. The loops visit 64 words, among them 0xD645 for s = 5 and d = 3.
    uint32_t base = i & ~src_mask & ~dst_mask;
    for (uint32_t s = 0; s < (1u << src_width); ++s) {
      for (uint32_t d = 0; d < (1u << dst_width); ++d) {
        uint32_t v = base;
        v |= src_width ? s << op.src_pos : (i & src_mask);
        v |= dst_width ? d << op.dst_pos : (i & dst_mask);
        v &= 0xFFFF;
        // The span can contain words that were rejected or that another definition filled, so each
        // one is compared before it is claimed.
        if (v != i && same_handler(table[v], op)) table[v].shared = static_cast<int32_t>(i);
      }
    }
  }
}
