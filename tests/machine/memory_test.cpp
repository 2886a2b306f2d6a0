/*
 * Checks how an address finds its way to RAM, ROM or the I/O registers through the byte, word and
 * long accessors. Apart from the size check, each test builds a memory with fresh(), then writes
 * on one side, accessor or raw buffer, and looks at the other. SpecialFlags is shared by the tests
 * and is where a refused access leaves its mark, so it is cleared before each of them.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "cpu/state.h"
#include "machine/memory.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { SpecialFlags = 0; }
  void fresh(int ram_kb, uint32_t rom_bytes) { ASSERT_TRUE(setup_memory(ram_kb, rom_bytes)); }
};

TEST_F(MemoryTest, RejectsRamSizesOtherThan128And256) {
  EXPECT_FALSE(setup_memory(192, 1048576));
  EXPECT_FALSE(setup_memory(0, 1048576));
  EXPECT_TRUE(setup_memory(128, 1048576));
  EXPECT_TRUE(setup_memory(256, 2097152));
}

TEST_F(MemoryTest, RamRepeatsThroughBankZeroForBothSizes) {
  for (int kb : {128, 256}) {
    fresh(kb, 1048576);
    uint32_t size = static_cast<uint32_t>(kb) * 1024;
    write_byte(0x000000, 0x5A);
    write_byte(size - 1, 0xA5);
    // The first address past RAM folds back to its start: with 128 KB that is 0x20000, which gives
    // offset 0.
    EXPECT_EQ(read_byte(size), 0x5A) << kb;
    EXPECT_EQ(read_byte(0x1FFFFF), 0xA5) << kb;
    // Address bits 24-31 are ignored.
    EXPECT_EQ(read_byte(0xFF000000 | size), 0x5A) << kb;
  }
}

TEST_F(MemoryTest, RomIsSeenInBothRomBanksAndIsWritable) {
  fresh(256, 1048576);
  write_byte(0x200000, 0x42);
  EXPECT_EQ(read_byte(0x200000), 0x42);
  // The ROM is 1 MB, so offset 0x100000 of the first ROM bank wraps to 0; 0x400000 is the start of
  // the second bank.
  EXPECT_EQ(read_byte(0x300000), 0x42);
  EXPECT_EQ(read_byte(0x400000), 0x42);
  EXPECT_EQ(rom_buffer[0], 0x42);
}

TEST_F(MemoryTest, LongStraddlingRamAndRomTakesEachByteFromItsBank) {
  fresh(256, 1048576);
  // With 256 KB, address 0x1FFFFE is offset 0x3FFFE, so the long takes two bytes from the end of
  // RAM and two from the start of ROM.
  ram_buffer[0x3FFFE] = 0x11;
  ram_buffer[0x3FFFF] = 0x22;
  rom_buffer[0] = 0x33;
  rom_buffer[1] = 0x44;
  EXPECT_EQ(read_long(0x1FFFFE), 0x11223344u);
  write_long(0x1FFFFE, 0xA1B2C3D4);
  EXPECT_EQ(ram_buffer[0x3FFFE], 0xA1);
  EXPECT_EQ(ram_buffer[0x3FFFF], 0xB2);
  EXPECT_EQ(rom_buffer[0], 0xC3);
  EXPECT_EQ(rom_buffer[1], 0xD4);
  EXPECT_EQ(SpecialFlags, 0u);
}

TEST_F(MemoryTest, FastAndByteWisePathsAgreeEverywhereInABuffer) {
  fresh(128, 1048576);
  // i * 7 alone repeats every 256 bytes; adding i >> 8 keeps a read from the wrong page from
  // looking right.
  for (uint32_t i = 0; i < ram_size; ++i) ram_buffer[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  for (uint32_t a : {0u, 2u, 0x1FFFCu, 0x1FFFEu, 0x1FFFAu, 0x20000u, 0x1FFFFEu}) {
    uint32_t expected = 0;
    for (uint32_t k = 0; k < 4; ++k) expected = expected << 8 | read_byte(a + k);
    EXPECT_EQ(read_long(a), expected) << std::hex << a;
    EXPECT_EQ(read_word(a), expected >> 16) << std::hex << a;
  }
}

TEST_F(MemoryTest, PortsRepeatEvery32BytesAboveTheRomBanks) {
  fresh(256, 1048576);
  // The last address sets bits above 23, which must not matter. Clearing the register afterwards
  // makes each round prove its own write.
  for (uint32_t a : {0x600000u, 0x600020u, 0xFFFFE0u, 0x12600000u}) {
    write_byte(a + 0x12, 0x5C);
    EXPECT_EQ(IoRegisters[0x12], 0x5C) << std::hex << a;
    IoRegisters[0x12] = 0;
  }
}

TEST_F(MemoryTest, PortDecisionIsTakenOnTheFirstAddress) {
  fresh(256, 1048576);
  // A word write at the ports is two byte writes, high byte first.
  write_word(0x600010, 0x1234);
  EXPECT_EQ(IoRegisters[0x10], 0x12);
  EXPECT_EQ(IoRegisters[0x11], 0x34);
  // A long at 0x5FFFFE starts in the ROM bank: its last two bytes reach the
  // raw register bytes through bank 3.
  write_long(0x5FFFFE, 0xAABBCCDD);
  // 0x5FFFFE is offset 0x1FFFFE of the second ROM bank, and a 1 MB ROM folds that to 0xFFFFE.
  EXPECT_EQ(rom_buffer[0xFFFFE], 0xAA);
  EXPECT_EQ(rom_buffer[0xFFFFF], 0xBB);
  EXPECT_EQ(IoRegisters[0], 0xCC);
  EXPECT_EQ(IoRegisters[1], 0xDD);
  // A long at port 0x1E runs on into the spare bytes.
  write_long(0x60001E, 0x01020304);
  EXPECT_EQ(IoRegisters[0x1E], 0x01);
  EXPECT_EQ(IoRegisters[0x1F], 0x02);
  EXPECT_EQ(IoRegisters[0x20], 0x03);
  EXPECT_EQ(IoRegisters[0x21], 0x04);
  EXPECT_EQ(read_long(0x60001E) & 0xFFFF, 0x0304u);
}

TEST_F(MemoryTest, OddWordAndLongAccessesAreRefused) {
  fresh(256, 1048576);
  ram_buffer[0] = 1;
  ram_buffer[1] = 2;
  ram_buffer[2] = 3;
  EXPECT_EQ(read_byte(0x000001), 2);
  EXPECT_EQ(SpecialFlags, 0u);
  // A refused read gives 0 and raises the flag, which is cleared in between so that each width has
  // to raise it itself.
  EXPECT_EQ(read_word(0x000001), 0);
  EXPECT_EQ(SpecialFlags, static_cast<uint32_t>(SF_ADDRESS_ERROR));
  SpecialFlags = 0;
  EXPECT_EQ(read_long(0x000001), 0u);
  EXPECT_EQ(SpecialFlags, static_cast<uint32_t>(SF_ADDRESS_ERROR));
  SpecialFlags = 0;
  write_word(0x000001, 0xFFFF);
  write_long(0x600001, 0xFFFFFFFF);
  EXPECT_EQ(SpecialFlags, static_cast<uint32_t>(SF_ADDRESS_ERROR));
  EXPECT_EQ(ram_buffer[1], 2);
  EXPECT_EQ(ram_buffer[2], 3);
  EXPECT_EQ(IoRegisters[1], 0);
}

TEST_F(MemoryTest, HostPointerFollowsTheBankTableForEveryBank) {
  fresh(256, 2097152);
  EXPECT_EQ(host_pointer(0x040010), ram_buffer + 0x10);
  EXPECT_EQ(host_pointer(0x200010), rom_buffer + 0x10);
  EXPECT_EQ(host_pointer(0x5FFFFF), rom_buffer + 0x1FFFFF);
  EXPECT_EQ(host_pointer(0x600025), IoRegisters + 5);
  // Above the port bank both addresses give the start of RAM, although a byte write near 0xFFFFE0
  // reaches the ports.
  EXPECT_EQ(host_pointer(0x800000), ram_buffer);
  EXPECT_EQ(host_pointer(0xFFFFFE), ram_buffer);
}

}  // namespace
