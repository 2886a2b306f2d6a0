// The ports and the hardware tick: interrupt levels and their order, the
// timer, the keyboard matrix, the ON key and the RAM-size bit.
#include <vector>

#include "hardware_fixture.h"
#include "machine/memory.h"

namespace {

using IoPortsTest = HardwareTest;

TEST_F(IoPortsTest, FirstTickEndsWithLevelOnePending) {
  hardware_tick();
  // The timer wrapped (level 5), then the fourth-tick request replaced it.
  EXPECT_EQ(PendingIrqLevel, 1);
  EXPECT_TRUE(SpecialFlags & SF_IRQ_CHECK);
  EXPECT_EQ(io_read_byte(0x17), 0x00);
  EXPECT_EQ(tick_count, 1);
}

TEST_F(IoPortsTest, TimerReloadSetsThePeriodOfLevelFive) {
  struct Case {
    uint8_t reload;
    int period;  // ticks between level-5 requests
  };
  for (Case c : {Case{0x00, 1}, Case{0xFF, 2}, Case{0xFE, 3}, Case{0xFC, 5}}) {
    fresh_machine(256);
    io_write_byte(0x17, c.reload);
    for (int k = 0; k < 24; ++k) {
      PendingIrqLevel = -1;
      hardware_tick();
      int expected = k % 4 == 0 ? 1 : (k % c.period == 0 ? 5 : -1);
      ASSERT_EQ(PendingIrqLevel, expected) << "reload " << int(c.reload) << " tick " << k;
    }
  }
}

// A stopped processor lets the quiet ticks go by at once: each of them, one
// by one, would request nothing and change nothing but the counts, and
// skipping them leaves the machine as ticking them does.
TEST_F(IoPortsTest, QuietTicksAreTheOnesThatOnlyCountAndSkippingThemIsTicking) {
  struct Case {
    const char* what;
    int tick;
    uint8_t count;
    uint8_t link_bits;
    int quiet;
  } cases[] = {
      {"after a keyboard tick", 1, 0x80, 0, 3},
      {"the keyboard tick itself", 4, 0x80, 0, 0},
      {"the frame tick comes first", 13, 0x80, 0, 2},
      {"the sixteenth tick", 15, 0x80, 0, 0},
      {"the timer reads 0 first", 1, 0xFE, 0, 2},
      {"the timer reads 0 now", 1, 0x00, 0, 0},
      {"a link request waits", 1, 0x80, 0x02, 0},
  };
  for (const Case& c : cases) {
    for (bool skip : {false, true}) {
      fresh_machine(256);
      tick_count = c.tick;
      IoRegisters[0x17] = c.count;
      IoRegisters[0x0C] = c.link_bits;
      int quiet = hardware_quiet_ticks();
      EXPECT_EQ(quiet, c.quiet) << c.what;
      if (skip) {
        hardware_skip_ticks(quiet);
      } else {
        for (int k = 0; k < quiet; ++k) {
          hardware_tick();
          EXPECT_EQ(SpecialFlags, 0u) << c.what << ", tick " << k;
          EXPECT_EQ(PendingIrqLevel, -1) << c.what << ", tick " << k;
        }
      }
      EXPECT_EQ(tick_count, c.tick + quiet) << c.what << (skip ? ", skipped" : ", ticked");
      EXPECT_EQ(IoRegisters[0x17], static_cast<uint8_t>(c.count + quiet)) << c.what << (skip ? ", skipped" : ", ticked");
      // The tick after them does something: a request, or the frame.
      hardware_tick();
      EXPECT_TRUE(PendingIrqLevel != -1 || tick_count == 0) << c.what;
    }
  }
}

TEST_F(IoPortsTest, TimerRaisesButNeverLowersAPendingLevel) {
  tick_count = 1;
  PendingIrqLevel = 6;
  hardware_tick();  // the count is 0: the timer wraps
  EXPECT_EQ(PendingIrqLevel, 6);
  PendingIrqLevel = 2;
  IoRegisters[0x17] = 0;
  hardware_tick();
  EXPECT_EQ(PendingIrqLevel, 5);
}

TEST_F(IoPortsTest, WritingTheTimerPortChangesOnlyTheReload) {
  ticks(3);
  uint8_t running = io_read_byte(0x17);
  io_write_byte(0x17, 0x42);
  EXPECT_EQ(timer_reload, 0x42);
  EXPECT_EQ(io_read_byte(0x17), running);
  // The new reload is taken at the next wrap.
  IoRegisters[0x17] = 0xFF;
  ticks(2);
  EXPECT_EQ(io_read_byte(0x17), 0x42);
}

TEST_F(IoPortsTest, LinkBitOfPort0CRequestsLevelFour) {
  IoRegisters[0x17] = 0x10;  // keep the timer quiet
  tick_count = 1;
  io_write_byte(0x0C, 0x02);
  EXPECT_EQ(PendingIrqLevel, 4);
  EXPECT_TRUE(SpecialFlags & SF_IRQ_CHECK);
  PendingIrqLevel = -1;
  hardware_tick();
  EXPECT_EQ(PendingIrqLevel, 4) << "requested again on every tick while the bit is set";

  io_write_byte(0x0C, 0x00);
  EXPECT_EQ(PendingIrqLevel, 4) << "clearing requests nothing";
  PendingIrqLevel = -1;
  hardware_tick();
  EXPECT_EQ(PendingIrqLevel, -1);
}

TEST_F(IoPortsTest, KeyboardPortReadsTheSelectedRows) {
  struct Case {
    uint8_t port18, port19;
    std::vector<TiKey> down;
    uint8_t expected;
  };
  const Case cases[] = {
      {0x03, 0xFF, {0, 75, 77}, 0xFF},           // no row selected
      {0x03, 0xFE, {0}, 0x7F},                   // row 0, column 0
      {0x03, 0xFE, {8, 77}, 0xFF},               // keys in rows not selected
      {0x01, 0xFF, {75}, 0xFB},                  // row 9 through port 0x18: "a"
      {0x02, 0xFF, {63}, 0xBF},                  // row 8, column 1
      {0x00, 0x00, {0, 77, 69}, 0x7E},           // all rows OR together
      {0x03, 0xFD, {62}, 0xFF},                  // the empty positions read as up
      {0x03, 0xFA, {0, 7, 17}, 0x5E},            // rows 0 and 2
  };
  for (const Case& c : cases) {
    std::memset(KeyState, 0, sizeof KeyState);
    for (TiKey key : c.down) KeyState[key] = 1;
    io_write_byte(0x18, c.port18);
    io_write_byte(0x19, c.port19);
    EXPECT_EQ(io_read_byte(0x1B), c.expected)
        << std::hex << int(c.port18) << "/" << int(c.port19);
  }
}

TEST_F(IoPortsTest, WordReadsAtThePortsGiveTheLowerPortInTheHighByte) {
  IoRegisters[0x00] = 0x10;
  IoRegisters[0x01] = 0x21;
  IoRegisters[0x0C] = 0x8A;
  IoRegisters[0x10] = 0x12;
  IoRegisters[0x11] = 0x34;
  io_write_byte(0x18, 0x03);
  io_write_byte(0x19, 0xFE);
  KeyState[0] = 1;  // row 0, column 0
  const struct {
    uint32_t address;
    uint16_t expected;
  } cases[] = {
      {0x600000, 0x1420},  // port 0 with its fixed bit, port 1 with the RAM-size bit clear
      {0x60000C, 0x8A40},  // the link control, and its status with no byte waiting
      {0x600010, 0x1234},  // the LCD address
      {0x60001A, 0x027F},  // the ON key up, and the selected keyboard row
      {0xFFFFFA, 0x027F},  // the same ports repeated at the top of the address space
  };
  for (const auto& c : cases) EXPECT_EQ(read_word(c.address), c.expected) << std::hex << c.address;
}

TEST_F(IoPortsTest, RowByteHasColumnZeroInBitSeven) {
  KeyState[0] = KeyState[TIKEY_2ND] = 1;  // DOWN and 2ND
  EXPECT_EQ(matrix_row_byte(0), 0x81);
  KeyState[TIKEY_ON] = 1;  // outside the matrix
  for (int row = 1; row < MATRIX_ROWS; ++row) EXPECT_EQ(matrix_row_byte(row), 0) << row;
  EXPECT_EQ(matrix_row_byte(10), 0);
}

TEST_F(IoPortsTest, Port01TellsTheRamSize) {
  io_write_byte(0x01, 0xFF);
  EXPECT_EQ(io_read_byte(0x01), 0xFE);
  fresh_machine(128);
  io_write_byte(0x01, 0x00);
  EXPECT_EQ(io_read_byte(0x01), 0x01);
  EXPECT_EQ(io_read_byte(0x00), 0x04);
}

TEST_F(IoPortsTest, WriteOnlyPortsAreNotSeenOnRead) {
  io_write_byte(0x1A, 0xFF);
  io_write_byte(0x1B, 0x00);
  io_write_byte(0x0D, 0x00);
  EXPECT_EQ(io_read_byte(0x1A), 0x02);
  EXPECT_EQ(io_read_byte(0x1B), 0xFF);  // every row selected, nothing down
  EXPECT_EQ(io_read_byte(0x0D), 0x40);  // no device, nothing waiting
  io_write_byte(0x21, 0x5A);            // a spare byte
  EXPECT_EQ(io_read_byte(0x21), 0x5A);
}

TEST_F(IoPortsTest, OnKeyIsSampledEverySixteenthTick) {
  IoRegisters[0x17] = 0x10;
  KeyState[TIKEY_ON] = 1;
  ticks(15);
  EXPECT_EQ(io_read_byte(0x1A), 0x02) << "not sampled yet";
  hardware_tick();
  EXPECT_EQ(io_read_byte(0x1A), 0x00);
  EXPECT_EQ(PendingIrqLevel, 6);
  EXPECT_EQ(tick_count, 0);

  for (int k = 0; k < 15; ++k) {
    hardware_tick();
    EXPECT_NE(PendingIrqLevel, 6) << k;
  }
  hardware_tick();
  EXPECT_EQ(PendingIrqLevel, 6) << "held: requested again";

  KeyState[TIKEY_ON] = 0;
  PendingIrqLevel = -1;
  ticks(16);
  EXPECT_EQ(io_read_byte(0x1A), 0x02);
  EXPECT_NE(PendingIrqLevel, 6);
}

}  // namespace
