// The processor's own data accesses on the calculator's memory map: the
// plain ones it serves from the bank windows, and the edges that must still
// behave as the memory functions do (a long wrapping at the end of a
// mirrored buffer, odd addresses, the ports and the banks above them).
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "cpu/core.h"
#include "memory_map_fixture.h"

namespace {

// Each access test sets the memory up afresh for a case, runs one MOVE at CODE through run_one,
// then compares D0 or the bytes in the buffers, and the program counter, with what the map calls
// for. A completed access leaves the counter at CODE + 2, because these opcodes are one word long;
// an odd word or long ends at the handler whose address SetUp puts in vector 3. The jump test runs
// no instruction: it compares the state left by jump_to with fetch_bounds and host_pointer.
constexpr uint32_t CODE = 0x1000;
constexpr uint32_t ADDRESS_ERROR_HANDLER = 0x2400;

// MOVE (A0),D0 and MOVE D1,(A0) by size.
constexpr uint16_t READ_LONG = 0x2010, READ_WORD = 0x3010, READ_BYTE = 0x1010;
// The leading hex digit carries the size of a MOVE: 1 is a byte, 3 a word, 2 a long.
constexpr uint16_t WRITE_LONG = 0x2081, WRITE_WORD = 0x3081, WRITE_BYTE = 0x1081;

class MemoryMapAccess : public MemoryMapTest {
 protected:
  void SetUp() override {
    MemoryMapTest::SetUp();
    std::memset(rom_buffer, 0, rom_size);
    // With the ports at zero, the 0x04 expected from port 0 can come only from the bit that its
    // read sets.
    std::memset(IoRegisters, 0, IO_REGISTER_COUNT);
    // Vector 3 is the big-endian long at 0x0C to 0x0F, so 0x2400 needs just 0x24 at 0x0E, provided
    // the other three bytes are zero.
    ram_buffer[0x0E] = ADDRESS_ERROR_HANDLER >> 8;  // vector 3
  }
  // One instruction at CODE with A0 = address.
  static void run_one(uint16_t opcode, uint32_t address) { run_one_at(CODE, opcode, address); }
};

using Bytes = std::vector<std::pair<uint8_t*, uint8_t>>;

// A mirrored address is reduced to an offset in its buffer: 0x7FFFE & 0x3FFFF is 0x3FFFE in the
// RAM, and 0x400005 lies 0x200005 past the ROM's base, which is offset 5 in a 1 MB image.
TEST_F(MemoryMapAccess, ReadsMatchTheMapAtItsEdges) {
  const struct {
    const char* what;
    uint16_t opcode;
    uint32_t address;
    Bytes memory;
    uint32_t d0;
  } cases[] = {
      {"a long inside the RAM", READ_LONG, 0x1234,
       {{ram_buffer + 0x1234, 0x11}, {ram_buffer + 0x1235, 0x22}, {ram_buffer + 0x1236, 0x33}, {ram_buffer + 0x1237, 0x44}},
       0x11223344},
      {"the address bits above 24 are ignored", READ_LONG, 0xFF001234,
       {{ram_buffer + 0x1234, 0x11}, {ram_buffer + 0x1235, 0x22}, {ram_buffer + 0x1236, 0x33}, {ram_buffer + 0x1237, 0x44}},
       0x11223344},
      {"a long over the RAM's end wraps to its start", READ_LONG, 0x3FFFE,
       {{ram_buffer + 0x3FFFE, 0x11}, {ram_buffer + 0x3FFFF, 0x22}, {ram_buffer, 0x33}, {ram_buffer + 1, 0x44}},
       0x11223344},
      {"so does one over a mirror's end", READ_LONG, 0x7FFFE,
       {{ram_buffer + 0x3FFFE, 0x11}, {ram_buffer + 0x3FFFF, 0x22}, {ram_buffer, 0x33}, {ram_buffer + 1, 0x44}},
       0x11223344},
      {"a long over the ROM's end", READ_LONG, 0x2FFFFE,
       {{rom_buffer + 0xFFFFE, 0x11}, {rom_buffer + 0xFFFFF, 0x22}, {rom_buffer, 0x33}, {rom_buffer + 1, 0x44}},
       0x11223344},
      {"the RAM's last word", READ_WORD, 0x3FFFE, {{ram_buffer + 0x3FFFE, 0x11}, {ram_buffer + 0x3FFFF, 0x22}},
       0xAAAA1122},
      {"a byte of the ROM's second copy", READ_BYTE, 0x400005, {{rom_buffer + 5, 0x5A}}, 0xAAAAAA5A},
      {"an odd byte", READ_BYTE, 0x1235, {{ram_buffer + 0x1235, 0x5A}}, 0xAAAAAA5A},
      // Port 0 reads with bit 2 set; the banks above the ports reach them too.
      {"a byte of the ports", READ_BYTE, 0x600000, {}, 0xAAAAAA04},
      {"a byte above the ports", READ_BYTE, 0x800000, {{ram_buffer, 0x99}}, 0xAAAAAA04},
  };
  for (const auto& c : cases) {
    // Clears what the previous case left behind. The table took its buffer pointers before the
    // loop, so a repeated SetUp must leave the buffers where they are.
    SetUp();
    for (const auto& [at, value] : c.memory) *at = value;
    // The filler shows that a byte or word read replaces only the low part of D0: a word 0x1122
    // gives 0xAAAA1122.
    cpu.d[0] = 0xAAAAAAAA;
    run_one(c.opcode, c.address);
    EXPECT_EQ(cpu.d[0], c.d0) << c.what;
    EXPECT_EQ(current_pc(), CODE + 2) << c.what;
  }
}

TEST_F(MemoryMapAccess, WritesMatchTheMapAtItsEdges) {
  const struct {
    const char* what;
    uint16_t opcode;
    uint32_t address;
    // Entries of 0x00 name bytes that the write must leave alone.
    Bytes expected;
  } cases[] = {
      {"a long over the RAM's end wraps to its start", WRITE_LONG, 0x3FFFE,
       {{ram_buffer + 0x3FFFE, 0x11}, {ram_buffer + 0x3FFFF, 0x22}, {ram_buffer, 0x33}, {ram_buffer + 1, 0x44}}},
      {"a long in a mirror of the RAM", WRITE_LONG, 0x41000,
       {{ram_buffer + 0x1000, 0x11}, {ram_buffer + 0x1001, 0x22}, {ram_buffer + 0x1002, 0x33},
        {ram_buffer + 0x1003, 0x44}}},
      {"a word at the RAM's last word", WRITE_WORD, 0x3FFFE, {{ram_buffer + 0x3FFFE, 0x33}, {ram_buffer + 0x3FFFF, 0x44}}},
      {"an odd byte", WRITE_BYTE, 0x2001, {{ram_buffer + 0x2001, 0x44}, {ram_buffer + 0x2000, 0x00}}},
      // Port 2 is plain storage; the bank above the ports must not reach RAM.
      {"a byte above the ports", WRITE_BYTE, 0x800002, {{IoRegisters + 2, 0x44}, {ram_buffer, 0x00}}},
  };
  for (const auto& c : cases) {
    SetUp();
    // A long stores all four bytes, a word the low 0x3344, a byte just 0x44.
    cpu.d[1] = 0x11223344;
    // The write to 0x41000 lands on offset 0x1000, over the very opcode being run; that does not
    // matter, as it has been fetched by then and nothing runs after it.
    run_one(c.opcode, c.address);
    for (const auto& [at, value] : c.expected) EXPECT_EQ(*at, value) << c.what;
    EXPECT_EQ(current_pc(), CODE + 2) << c.what;
  }
}

TEST_F(MemoryMapAccess, OddWordsAndLongsTakeTheAddressError) {
  for (uint16_t opcode : {READ_WORD, READ_LONG, WRITE_WORD, WRITE_LONG}) {
    SetUp();
    cpu.d[1] = 0x11223344;
    run_one(opcode, 0x2001);
    EXPECT_EQ(current_pc(), ADDRESS_ERROR_HANDLER) << std::hex << opcode;
    // Both bytes must stay zero: a word write let through would leave 0x33 here, and one rounded
    // down to 0x2000 would leave 0x44.
    EXPECT_EQ(ram_buffer[0x2001], 0) << std::hex << opcode;
    EXPECT_EQ(ram_buffer[0x2002], 0) << std::hex << opcode;
  }
}

TEST_F(MemoryMapAccess, JumpsFetchWhereTheMemoryMapSays) {
  for (uint32_t address : {0x001000u, 0x041000u, 0x3FFFFEu, 0x200010u, 0x4FFFFEu, 0x600004u, 0x800000u, 0xFF201000u}) {
    // The jump gets the full address, while the lookups below get its low 24 bits, so 0xFF201000
    // must act as 0x201000.
    jump_to(address);
    const uint8_t* begin;
    const uint8_t* end;
    fetch_bounds(address & 0xFFFFFF, &begin, &end);
    EXPECT_EQ(fetch_pointer(), host_pointer(address & 0xFFFFFF)) << std::hex << address;
    EXPECT_EQ(fetch_window.begin, begin) << std::hex << address;
    EXPECT_EQ(fetch_window.end, end) << std::hex << address;
    EXPECT_EQ(fetch_window.size, static_cast<uintptr_t>(end - begin)) << std::hex << address;
    // The counter must name the mirror jumped to, not the first copy of the same memory: 0x041000
    // stays 0x041000 although it shares its bytes with 0x001000.
    EXPECT_EQ(current_pc(), address & 0xFFFFFF) << std::hex << address;
  }
}

}  // namespace
