// The instruction-definition table and its expansion into one decoded record
// per opcode word. Pure table work: no processor state, no memory, so the
// build-time handler generator compiles the same code.
#pragma once
#include <cstdint>

enum Kind : int {
  K_DREG = 0,
  K_AREG = 1,
  K_AIND = 2,
  K_AIPI = 3,
  K_APDI = 4,
  K_AD16 = 5,
  K_AD8R = 6,
  K_ABSW = 7,
  K_ABSL = 8,
  K_PC16 = 9,
  K_PC8R = 10,
  K_IMMD = 11,
  K_IMM0 = 12,
  K_IMM1 = 13,
  K_IMM2 = 14,
  K_QUICK = 15,
  K_NONE = 16,
};

// Field codes of the pattern letters.
enum FieldCode : uint8_t {
  F_COND = 2,      // c
  F_BCOND = 3,     // C
  F_DIR = 4,       // f
  F_IMM8 = 5,      // i
  F_DISP8 = 6,     // I
  F_QUICK3 = 7,    // j
  F_VECTOR = 8,    // J
  F_SMODE = 9,     // m
  F_SREG = 10,     // n
  F_DMODE = 11,    // M
  F_DREG = 12,     // N
  F_REG_R = 13,    // r
  F_REG_RR = 14,   // R
  F_SIZE = 15,     // z
  FIELD_CODES = 16,
};

struct InstrDef {
  uint16_t bits;
  int variable_count;
  uint8_t field_codes[16];
  uint16_t fixed_mask;
  int privilege;
  const char* text;
};

constexpr int DEF_TABLE_SIZE = 122;
extern const InstrDef DefTable[DEF_TABLE_SIZE];

constexpr int MNEMONIC_COUNT = 86;
extern const char* const MnemonicTable[MNEMONIC_COUNT];

enum Mnemonic : int {
  M_ILLEGAL, M_OR, M_AND, M_EOR, M_ORSR, M_ANDSR, M_EORSR, M_SUB, M_SUBA, M_SUBX,
  M_SBCD, M_ADD, M_ADDA, M_ADDX, M_ABCD, M_NEG, M_NEGX, M_NBCD, M_CLR, M_NOT,
  M_TST, M_BTST, M_BCHG, M_BCLR, M_BSET, M_CMP, M_CMPM, M_CMPA, M_MVPRM, M_MVPMR,
  M_MOVE, M_MOVEA, M_MVSR2, M_MV2SR, M_SWAP, M_EXG, M_EXT, M_MVMEL, M_MVMLE, M_TRAP,
  M_MVR2USP, M_MVUSP2R, M_RESET, M_NOP, M_STOP, M_RTE, M_RTD, M_LINK, M_UNLK, M_RTS,
  M_TRAPV, M_RTR, M_JSR, M_JMP, M_BSR, M_BCC, M_LEA, M_PEA, M_DBCC, M_SCC,
  M_DIVU, M_DIVS, M_MULU, M_MULS, M_ASR, M_ASL, M_LSR, M_LSL, M_ROL, M_ROR,
  M_ROXL, M_ROXR, M_ASRW, M_ASLW, M_LSRW, M_LSLW, M_ROLW, M_RORW, M_ROXLW, M_ROXRW,
  M_CHK, M_MOVEC2, M_MOVE2C, M_CAS, M_DIVL, M_MULL,
};

// Bits of DecodedOp::flags.
enum : uint8_t {
  DF_FIRST = 0x01,
  DF_SECOND = 0x02,
  DF_QUICK_SHIFT = 2,   // bits 2-3: quick kind of the first operand
  DF_COND_SHIFT = 4,    // bits 4-7: the condition
};
// Quick kinds.
enum : int { Q_NONE = 0, Q_IMM8 = 1, Q_VECTOR = 2, Q_QUICK3 = 3 };

struct DecodedOp {
  int32_t shared;
  uint32_t mnemonic;
  uint32_t size;       // 0 none, 1 byte, 2 word, 3 long
  uint32_t dst_kind;
  uint32_t src_kind;
  uint8_t dst_reg;
  uint8_t src_reg;
  uint8_t dst_pos;
  uint8_t src_pos;
  uint8_t flags;
  uint8_t privilege;
};

// One record per opcode word; allocated by the caller (65536 entries).
void parse_definitions(DecodedOp* table);
void share_handlers(DecodedOp* table);

inline int quick_kind(const DecodedOp& op) { return (op.flags >> DF_QUICK_SHIFT) & 3; }
inline int condition_of(const DecodedOp& op) { return op.flags >> DF_COND_SHIFT; }
