// The decoder's expansion of the definition table, and the dispatch table
// built from it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cpu/core.h"
#include "cpu/decoder.h"

namespace {

const std::vector<DecodedOp>& decoded() {
  static std::vector<DecodedOp> table = [] {
    std::vector<DecodedOp> t(65536);
    parse_definitions(t.data());
    share_handlers(t.data());
    return t;
  }();
  return table;
}

TEST(Decoder, CountsValidAndCanonicalOpcodes) {
  int valid = 0, canonical = 0;
  for (const DecodedOp& op : decoded()) {
    if (op.mnemonic == 0) continue;
    ++valid;
    if (op.shared == -1) ++canonical;
  }
  EXPECT_EQ(valid, 46109);
  EXPECT_EQ(canonical, 1546);
}

TEST(Decoder, BuiltInTableHasNoDoubleMatch) {
  std::vector<DecodedOp> t(65536);
  ::testing::internal::CaptureStderr();
  parse_definitions(t.data());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Decoder, SharedOpcodesPointAtALowerCanonicalOne) {
  const auto& t = decoded();
  for (uint32_t i = 0; i < 65536; ++i) {
    if (t[i].mnemonic == 0 || t[i].shared == -1) continue;
    const DecodedOp& c = t[static_cast<uint32_t>(t[i].shared)];
    ASSERT_LT(static_cast<uint32_t>(t[i].shared), i) << std::hex << i;
    ASSERT_EQ(c.shared, -1) << std::hex << i;
    ASSERT_EQ(c.mnemonic, t[i].mnemonic) << std::hex << i;
    ASSERT_EQ(c.size, t[i].size) << std::hex << i;
  }
}

struct DecodeCase {
  uint16_t opcode;
  uint32_t mnemonic;  // 0: no definition
  uint32_t size;
  int shares_with;    // -1: canonical itself; -2: do not check
};

class DecodeEdge : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEdge, Decodes) {
  const DecodeCase& c = GetParam();
  const DecodedOp& op = decoded()[c.opcode];
  EXPECT_EQ(op.mnemonic, c.mnemonic);
  if (c.mnemonic == 0) return;
  EXPECT_EQ(op.size, c.size);
  if (c.shares_with != -2) {
    EXPECT_EQ(op.shared, c.shares_with);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeEdge,
    ::testing::Values(DecodeCase{0x4AFC, 0, 0, -2},            // ILLEGAL: TST with size 11
                      DecodeCase{0x4AC0, 0, 0, -2},            // TAS D0 is not decoded
                      DecodeCase{0x4E7A, 0, 0, -2},            // MOVEC
                      DecodeCase{0x4E7B, 0, 0, -2},
                      DecodeCase{0x6100, M_BSR, 2, -1},        // BSR.W, not a Bcc
                      DecodeCase{0x6000, M_BCC, 2, -1},        // BRA.W
                      DecodeCase{0x60FF, M_BCC, 1, 0x6001},    // byte branch by -1
                      DecodeCase{0x5008, 0, 0, -2},            // ADDQ.B to An
                      DecodeCase{0x5048, M_ADDA, 2, -1},       // ADDQ.W #8,A0
                      DecodeCase{0x5088, M_ADDA, 3, -1},
                      DecodeCase{0x5E4F, M_ADDA, 2, 0x5048},   // ADDQ.W #7,A7 shares it
                      DecodeCase{0x4A48, M_TST, 2, -2},        // TST.W A0
                      DecodeCase{0x4A88, M_TST, 3, -2},        // TST.L A0
                      DecodeCase{0x4A08, 0, 0, -2},            // TST.B A0
                      DecodeCase{0x4188, M_CHK, 2, -2},        // CHK.W A0,D0
                      DecodeCase{0x4A3A, 0, 0, -2},            // TST (d16,PC)
                      DecodeCase{0x4A3C, 0, 0, -2},            // TST #imm
                      DecodeCase{0x0108, M_MVPMR, 2, -1},      // MOVEP, not BTST D0,A0
                      DecodeCase{0xE0C0, 0, 0, -2},            // ASR memory form on Dn
                      DecodeCase{0xE0D0, M_ASRW, 2, -2},       // ASR (A0)
                      DecodeCase{0x7000, M_MOVE, 3, -1},       // MOVEQ
                      DecodeCase{0x7E85, M_MOVE, 3, 0x7000},
                      DecodeCase{0x48D8, M_MVMLE, 3, -2},      // MOVEM.L regs,(A0)+
                      DecodeCase{0x4CE0, M_MVMEL, 3, -2},      // MOVEM.L -(A0),regs
                      DecodeCase{0x0800, M_BTST, 3, -2},       // BTST #n,D0 is long...
                      DecodeCase{0x0810, M_BTST, 1, -2},       // ...and byte in memory
                      DecodeCase{0x4E74, M_RTD, 0, -1}));

TEST(Decoder, MoveqIsOneHandlerForAllRegistersAndValues) {
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t opcode = 0x7000 | r << 9 | v;
      EXPECT_EQ(decoded()[opcode].shared, opcode == 0x7000 ? -1 : 0x7000);
    }
}

TEST(Decoder, LineAAndLineFHaveNoDefinitions) {
  for (uint32_t w = 0xA000; w <= 0xAFFF; ++w) ASSERT_EQ(decoded()[w].mnemonic, 0u) << std::hex << w;
  for (uint32_t w = 0xF000; w <= 0xFFFF; ++w) ASSERT_EQ(decoded()[w].mnemonic, 0u) << std::hex << w;
}

TEST(Dispatch, DefinedWordsHaveHandlersAndTheRestAreIllegal) {
  build_decoder();
  for (uint32_t i = 0; i < 65536; ++i) {
    bool defined = decoded()[i].mnemonic != 0;
    ASSERT_EQ(DispatchTable[i] != illegal_instruction, defined) << std::hex << i;
    if (defined && decoded()[i].shared != -1) {
      ASSERT_EQ(DispatchTable[i], DispatchTable[static_cast<uint32_t>(decoded()[i].shared)]) << std::hex << i;
    }
  }
}

// The table stored at build time is the one the definitions give at start.
TEST(Dispatch, StoredSharingGivesTheTableBuiltFromTheDefinitions) {
  build_decoder_from_definitions();
  std::vector<Handler> from_definitions(DispatchTable, DispatchTable + 65536);
  build_decoder();
  for (uint32_t i = 0; i < 65536; ++i) ASSERT_EQ(DispatchTable[i], from_definitions[i]) << std::hex << i;
}

// The runner's dump is what other checks read: one line per word.
TEST(Dispatch, ConformanceRunnerDumpsEveryWord) {
  std::string command = std::string(POCKET92_BUILD_DIR) + "/cpu-conformance --dump-decoder";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) lines.emplace_back(line);
  ASSERT_EQ(pclose(pipe), 0);
  ASSERT_EQ(lines.size(), 65536u);
  EXPECT_EQ(lines[0x7E85], "7e85 30 3 7000\n");
  EXPECT_EQ(lines[0x4AFC], "4afc 0 0 ----\n");
  EXPECT_EQ(lines[0x0000], "0000 1 1 0000\n");
  EXPECT_EQ(lines[0x6100], "6100 54 2 6100\n");
  EXPECT_EQ(lines[0xFFFF], "ffff 0 0 ----\n");
}

}  // namespace
