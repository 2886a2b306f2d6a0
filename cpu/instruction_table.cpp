// The 68000 instruction set of this machine as text: one pattern and one
// definition per entry, expanded into the dispatch table at start-up.
#include "cpu/decoder.h"

namespace {

// Describes the instruction set as data. def reads a pattern string and yields a mask of the fixed
// bits, their values and a list of field codes, one for each variable bit; field_code gives the
// pattern letters their meaning. DefTable keeps these records next to the definition text, and
// MnemonicTable holds the instruction names by position. A letter used in a pattern therefore
// needs a case in field_code before the entry can decode.
constexpr uint8_t field_code(char c) {
  switch (c) {
    case 'c': return F_COND;
    // Kept apart from 'c' because the same four bits differ in meaning: on the 68000, 0001 under
    // 0110 encodes BSR, while under Scc and DBcc it is the condition that is false for every flag
    // setting.
    case 'C': return F_BCOND;
    case 'f': return F_DIR;
    case 'i': return F_IMM8;
    // Also eight bits like 'i', but a branch displacement: on the 68000 a zero here selects the
    // form with a displacement word, so 0x6100 is BSR.W, while a zero in the 'i' field of MOVE.L
    // #i,Dr is plain data.
    case 'I': return F_DISP8;
    case 'j': return F_QUICK3;
    case 'J': return F_VECTOR;
    // Lower case m and n are the source operand, upper case M and N the destination. MOVE needs
    // both pairs in one opcode.
    case 'm': return F_SMODE;
    case 'n': return F_SREG;
    case 'M': return F_DMODE;
    case 'N': return F_DREG;
    case 'r': return F_REG_R;
    // A second register letter, since shifts by a register name two: in 1110 rrrf zz10 0RRR the
    // count register is rrr and the shifted one RRR.
    case 'R': return F_REG_RR;
    case 'z': return F_SIZE;
    default: return 0;  // not a field letter: the decoder refuses the entry
  }
}

// A pattern is 16 bit characters, most significant first; blanks separate
// the nibbles for the reader.
constexpr InstrDef def(const char* pattern, int privilege, const char* text) {
  // The zero start matters: the masks are built up by OR, and variable_count is the next free
  // index in field_codes.
  InstrDef d{};
  int bit = 15;
  for (const char* p = pattern; *p; ++p) {
    char c = *p;
    // A blank must not reach the decrement below, or every later character would land one bit too
    // low.
    if (c == ' ') continue;
    if (c == '0' || c == '1') {
      d.fixed_mask = static_cast<uint16_t>(d.fixed_mask | (1u << bit));
      // A bit is set here only if it is also in fixed_mask, so an opcode matches when its masked
      // value equals bits. For 0111 rrr0 iiii iiii the mask is 0xF100 and bits is 0x7000.
      if (c == '1') d.bits = static_cast<uint16_t>(d.bits | (1u << bit));
    } else {
      // Codes are stored from the highest variable bit down, without positions; these follow from
      // the clear bits of fixed_mask taken in the same order. A three-bit field gives three equal
      // codes in a row. MOVE can thus put NNN before MMM, where other entries have the mode first.
      d.field_codes[d.variable_count++] = field_code(c);
    }
    // A pattern needs exactly 16 characters besides blanks: with fewer, the lowest bits end up
    // neither fixed nor variable, and a 17th would be handled with bit at -1.
    --bit;
  }
  d.privilege = privilege;
  // Only the pointer is kept, so the text must outlive the record; the string literals below do.
  d.text = text;
  return d;
}

}  // namespace

// Patterns overlap, so check a new entry against its neighbours. Bracketed mode lists split a
// shared pattern: 0x4840 has mode 0 and is SWAP, 0x4850 has mode 2 and is PEA; a leading !
// excludes the listed modes. Areg-Apdi means the mode bits say address register but the operand is
// predecremented, as in 0xC308, ABCD -(A0),-(A1). The operand #1 is a word after the opcode.
// Privilege 2 marks what the 68000 reserves for supervisor mode; 1 marks MVSR2.W alone. Too few
// entries for DEF_TABLE_SIZE would compile and leave zeroed records with a null text.
const InstrDef DefTable[DEF_TABLE_SIZE] = {
    def("0000 0000 0011 1100", 0, "ORSR.B  #1"),
    def("0000 0000 0111 1100", 2, "ORSR.W  #1"),
    def("0000 0000 zzMM MNNN", 0, "OR.z    #z,d[!Areg]"),
    def("0000 0010 0011 1100", 0, "ANDSR.B #1"),
    def("0000 0010 0111 1100", 2, "ANDSR.W #1"),
    def("0000 0010 zzMM MNNN", 0, "AND.z   #z,d[!Areg]"),
    def("0000 0100 zzMM MNNN", 0, "SUB.z   #z,d[!Areg]"),
    def("0000 0110 zzMM MNNN", 0, "ADD.z   #z,d[!Areg]"),
    def("0000 1000 00mm mnnn", 0, "BTST    #1,s[!Areg]"),
    def("0000 1000 01mm mnnn", 0, "BCHG    #1,s[!Areg,Immd]"),
    def("0000 1000 10mm mnnn", 0, "BCLR    #1,s[!Areg,Immd]"),
    def("0000 1000 11mm mnnn", 0, "BSET    #1,s[!Areg,Immd]"),
    def("0000 1010 0011 1100", 0, "EORSR.B #1"),
    def("0000 1010 0111 1100", 2, "EORSR.W #1"),
    def("0000 1010 zzMM MNNN", 0, "EOR.z   #z,d[!Areg]"),
    def("0000 1100 zzMM MNNN", 0, "CMP.z   #z,d[!Areg]"),
    def("0000 rrr1 00MM MNNN", 0, "MVPMR.W d[Areg-Ad16],Dr"),
    def("0000 rrr1 01MM MNNN", 0, "MVPMR.L d[Areg-Ad16],Dr"),
    def("0000 rrr1 10MM MNNN", 0, "MVPRM.W Dr,d[Areg-Ad16]"),
    def("0000 rrr1 11MM MNNN", 0, "MVPRM.L Dr,d[Areg-Ad16]"),
    def("0000 rrr1 00mm mnnn", 0, "BTST    Dr,s[!Areg]"),
    def("0000 rrr1 01mm mnnn", 0, "BCHG    Dr,s[!Areg,Immd]"),
    def("0000 rrr1 10mm mnnn", 0, "BCLR    Dr,s[!Areg,Immd]"),
    def("0000 rrr1 11mm mnnn", 0, "BSET    Dr,s[!Areg,Immd]"),
    def("0001 NNNM MMmm mnnn", 0, "MOVE.B  s,d[!Areg]"),
    def("0010 NNNM MMmm mnnn", 0, "MOVEA.L s,d[Areg]"),
    def("0010 NNNM MMmm mnnn", 0, "MOVE.L  s,d[!Areg]"),
    def("0011 NNNM MMmm mnnn", 0, "MOVEA.W s,d[Areg]"),
    def("0011 NNNM MMmm mnnn", 0, "MOVE.W  s,d[!Areg]"),
    def("0100 0000 zzMM MNNN", 0, "NEGX.z  d[!Areg]"),
    def("0100 0000 11MM MNNN", 1, "MVSR2.W d[!Areg]"),
    def("0100 0010 zzMM MNNN", 0, "CLR.z   d[!Areg]"),
    def("0100 0100 zzMM MNNN", 0, "NEG.z   d[!Areg]"),
    def("0100 0100 11mm mnnn", 0, "MV2SR.B s[!Areg]"),
    def("0100 0110 zzMM MNNN", 0, "NOT.z   d[!Areg]"),
    def("0100 0110 11mm mnnn", 2, "MV2SR.W s[!Areg]"),
    def("0100 1000 00MM MNNN", 0, "NBCD.B  d[!Areg]"),
    def("0100 1000 01mm mnnn", 0, "SWAP.L  s[Dreg]"),
    def("0100 1000 01mm mnnn", 0, "PEA.L   s[!Dreg,Areg,Immd]"),
    def("0100 1000 10MM MNNN", 0, "EXT.W   d[Dreg]"),
    def("0100 1000 10MM MNNN", 0, "MVMLE.W d[!Dreg,Areg]"),
    def("0100 1000 11MM MNNN", 0, "EXT.L   d[Dreg]"),
    def("0100 1000 11MM MNNN", 0, "MVMLE.L d[!Dreg,Areg]"),
    def("0100 1010 zzMM MNNN", 0, "TST.z   d"),
    def("0100 1100 10mm mnnn", 0, "MVMEL.W s[!Dreg,Areg,Immd]"),
    def("0100 1100 11mm mnnn", 0, "MVMEL.L s[!Dreg,Areg,Immd]"),
    def("0100 1110 0100 JJJJ", 0, "TRAP    #J"),
    def("0100 1110 0101 0rrr", 0, "LINK.L  Ar,#1"),
    def("0100 1110 0101 1rrr", 0, "UNLK.L  Ar"),
    def("0100 1110 0110 0rrr", 2, "MVR2USP.L Ar"),
    def("0100 1110 0110 1rrr", 2, "MVUSP2R.L Ar"),
    def("0100 1110 0111 0000", 2, "RESET"),
    def("0100 1110 0111 0001", 0, "NOP"),
    def("0100 1110 0111 0010", 2, "STOP    #1"),
    def("0100 1110 0111 0011", 2, "RTE"),
    def("0100 1110 0111 0100", 0, "RTD     #1"),
    def("0100 1110 0111 0101", 0, "RTS"),
    def("0100 1110 0111 0110", 0, "TRAPV"),
    def("0100 1110 0111 0111", 0, "RTR"),
    def("0100 1110 10mm mnnn", 0, "JSR.L   s[!Dreg,Areg,Immd]"),
    def("0100 rrr1 10mm mnnn", 0, "CHK.W   s,Dr"),
    def("0100 1110 11mm mnnn", 0, "JMP.L   s[!Dreg,Areg,Immd]"),
    def("0100 rrr1 11mm mnnn", 0, "LEA.L   s[!Dreg,Areg,Immd],Ar"),
    def("0101 jjj0 zzMM MNNN", 0, "ADDA.z  #j,d[Areg]"),
    def("0101 jjj0 zzMM MNNN", 0, "ADD.z   #j,d[!Areg]"),
    def("0101 jjj1 zzMM MNNN", 0, "SUBA.z  #j,d[Areg]"),
    def("0101 jjj1 zzMM MNNN", 0, "SUB.z   #j,d[!Areg]"),
    def("0101 cccc 1100 1rrr", 0, "DBcc.W  Dr,#1"),
    def("0101 cccc 11MM MNNN", 0, "Scc.B   d[!Areg]"),
    def("0110 0001 0000 0000", 0, "BSR.W   #1"),
    def("0110 0001 IIII IIII", 0, "BSR.B   #i"),
    def("0110 CCCC 0000 0000", 0, "Bcc.W   #1"),
    def("0110 CCCC IIII IIII", 0, "Bcc.B   #i"),
    def("0111 rrr0 iiii iiii", 0, "MOVE.L  #i,Dr"),
    def("1000 rrr0 zzmm mnnn", 0, "OR.z    s[!Areg],Dr"),
    def("1000 rrr0 11mm mnnn", 0, "DIVU.W  s[!Areg],Dr"),
    def("1000 rrr1 00MM MNNN", 0, "SBCD.B  d[Dreg],Dr"),
    def("1000 rrr1 00MM MNNN", 0, "SBCD.B  d[Areg-Apdi],Arp"),
    def("1000 rrr1 00MM MNNN", 0, "OR.B    Dr,d[!Areg,Dreg]"),
    def("1000 rrr1 01MM MNNN", 0, "OR.W    Dr,d[!Areg,Dreg]"),
    def("1000 rrr1 10MM MNNN", 0, "OR.L    Dr,d[!Areg,Dreg]"),
    def("1000 rrr1 11mm mnnn", 0, "DIVS.W  s[!Areg],Dr"),
    def("1001 rrr0 zzmm mnnn", 0, "SUB.z   s,Dr"),
    def("1001 rrr0 11mm mnnn", 0, "SUBA.W  s,Ar"),
    def("1001 rrr1 zzMM MNNN", 0, "SUBX.z  d[Dreg],Dr"),
    def("1001 rrr1 zzMM MNNN", 0, "SUBX.z  d[Areg-Apdi],Arp"),
    def("1001 rrr1 zzMM MNNN", 0, "SUB.z   Dr,d[!Areg,Dreg]"),
    def("1001 rrr1 11mm mnnn", 0, "SUBA.L  s,Ar"),
    def("1011 rrr0 zzmm mnnn", 0, "CMP.z   s,Dr"),
    def("1011 rrr0 11mm mnnn", 0, "CMPA.W  s,Ar"),
    def("1011 rrr1 11mm mnnn", 0, "CMPA.L  s,Ar"),
    def("1011 rrr1 zzMM MNNN", 0, "CMPM.z  d[Areg-Aipi],ArP"),
    def("1011 rrr1 zzMM MNNN", 0, "EOR.z   Dr,d[!Areg]"),
    def("1100 rrr0 zzmm mnnn", 0, "AND.z   s[!Areg],Dr"),
    def("1100 rrr0 11mm mnnn", 0, "MULU.W  s[!Areg],Dr"),
    def("1100 rrr1 00MM MNNN", 0, "ABCD.B  d[Dreg],Dr"),
    def("1100 rrr1 00MM MNNN", 0, "ABCD.B  d[Areg-Apdi],Arp"),
    def("1100 rrr1 00MM MNNN", 0, "AND.B   Dr,d[!Areg,Dreg]"),
    def("1100 rrr1 01MM MNNN", 0, "EXG.L   Dr,d[Dreg]"),
    def("1100 rrr1 01MM MNNN", 0, "EXG.L   Ar,d[Areg]"),
    def("1100 rrr1 01MM MNNN", 0, "AND.W   Dr,d[!Areg,Dreg]"),
    def("1100 rrr1 10MM MNNN", 0, "EXG.L   Dr,d[Areg]"),
    def("1100 rrr1 10MM MNNN", 0, "AND.L   Dr,d[!Areg,Dreg]"),
    def("1100 rrr1 11mm mnnn", 0, "MULS.W  s[!Areg],Dr"),
    def("1101 rrr0 zzmm mnnn", 0, "ADD.z   s,Dr"),
    def("1101 rrr0 11mm mnnn", 0, "ADDA.W  s,Ar"),
    def("1101 rrr1 zzMM MNNN", 0, "ADDX.z  d[Dreg],Dr"),
    def("1101 rrr1 zzMM MNNN", 0, "ADDX.z  d[Areg-Apdi],Arp"),
    def("1101 rrr1 zzMM MNNN", 0, "ADD.z   Dr,d[!Areg,Dreg]"),
    def("1101 rrr1 11mm mnnn", 0, "ADDA.L  s,Ar"),
    def("1110 jjjf zz00 0RRR", 0, "ASf.z   #j,DR"),
    def("1110 jjjf zz00 1RRR", 0, "LSf.z   #j,DR"),
    def("1110 jjjf zz01 0RRR", 0, "ROXf.z  #j,DR"),
    def("1110 jjjf zz01 1RRR", 0, "ROf.z   #j,DR"),
    def("1110 rrrf zz10 0RRR", 0, "ASf.z   Dr,DR"),
    def("1110 rrrf zz10 1RRR", 0, "LSf.z   Dr,DR"),
    def("1110 rrrf zz11 0RRR", 0, "ROXf.z  Dr,DR"),
    def("1110 rrrf zz11 1RRR", 0, "ROf.z   Dr,DR"),
    def("1110 000f 11MM MNNN", 0, "ASfW.W  d[!Dreg,Areg,PC8r,PC16]"),
    def("1110 001f 11MM MNNN", 0, "LSfW.W  d[!Dreg,Areg,PC8r,PC16]"),
    def("1110 010f 11MM MNNN", 0, "ROXfW.W d[!Dreg,Areg,PC8r,PC16]"),
    def("1110 011f 11MM MNNN", 0, "ROfW.W  d[!Dreg,Areg,PC8r,PC16]"),
};

// Position is meaning here, so names can't be sorted or inserted freely. ILLEGAL has to stay at 0,
// the mnemonic number that build_decoder_from_definitions skips as no instruction. The f of a
// shift text has no name of its own: ASf stands for ASR or ASL, whereas Bcc, DBcc and Scc keep
// their cc. Direction can't be told from odd or even places: ASR, ASL are 64 and 65, right first,
// but ROL, ROR are 68 and 69, left first. MOVEC2, MOVE2C, CAS, DIVL and MULL have no entry in
// DefTable.
const char* const MnemonicTable[MNEMONIC_COUNT] = {
    "ILLEGAL", "OR",     "AND",     "EOR",     "ORSR",  "ANDSR", "EORSR", "SUB",   "SUBA",   "SUBX",
    "SBCD",    "ADD",    "ADDA",    "ADDX",    "ABCD",  "NEG",   "NEGX",  "NBCD",  "CLR",    "NOT",
    "TST",     "BTST",   "BCHG",    "BCLR",    "BSET",  "CMP",   "CMPM",  "CMPA",  "MVPRM",  "MVPMR",
    "MOVE",    "MOVEA",  "MVSR2",   "MV2SR",   "SWAP",  "EXG",   "EXT",   "MVMEL", "MVMLE",  "TRAP",
    "MVR2USP", "MVUSP2R", "RESET",  "NOP",     "STOP",  "RTE",   "RTD",   "LINK",  "UNLK",   "RTS",
    "TRAPV",   "RTR",    "JSR",     "JMP",     "BSR",   "Bcc",   "LEA",   "PEA",   "DBcc",   "Scc",
    "DIVU",    "DIVS",   "MULU",    "MULS",    "ASR",   "ASL",   "LSR",   "LSL",   "ROL",    "ROR",
    "ROXL",    "ROXR",   "ASRW",    "ASLW",    "LSRW",  "LSLW",  "ROLW",  "RORW",  "ROXLW",  "ROXRW",
    "CHK",     "MOVEC2", "MOVE2C",  "CAS",     "DIVL",  "MULL",
};
