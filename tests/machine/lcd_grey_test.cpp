// Grey levels inside the machine: address moves timed within the sixteen
// ticks of a snapshot, driven here without a processor.
#include <cstring>

#include "hardware_fixture.h"
#include "machine/lcd.h"
#include "machine/lcd_grey.h"

namespace {

constexpr uint32_t PLANE_A = 0x10000, PLANE_B = 0x11000, PLANE_X = 0x12000;

class LcdGrey : public HardwareTest {
 protected:
  void SetUp() override {
    HardwareTest::SetUp();
    setup_lcd();
    lcd_grey_levels = true;
    // Pixel 0 lit in A only, pixel 1 in B only, pixel 2 in both; X (shown
    // for no time) lights everything.
    ram_buffer[PLANE_A] = 0xA0;
    ram_buffer[PLANE_B] = 0x60;
    std::memset(ram_buffer + PLANE_X, 0xFF, LCD_BLOCK_BYTES);
    show(PLANE_A, 0);
  }

  // The address moves to `offset` while the tick count is `tick`.
  void show(uint32_t offset, int tick) {
    tick_count = tick;
    set_lcd_source(ram_buffer + offset);
  }

  // The sixteenth tick: a snapshot; true with a completed blend.
  bool refresh() {
    tick_count = 16;
    bool blended = lcd_refresh();
    tick_count = 0;
    return blended;
  }
};

// A game at the level-1 interrupt (ticks 1, 5, 9 and 13 of each sixteen):
// A once in three, B twice, each move a word write that passes through
// another address for no time.
TEST_F(LcdGrey, AWordWriteInEachMoveLeavesNoTraceOfTheAddressBetween) {
  int step = 0;
  for (int blend = 0; blend < 12; ++blend) {
    bool blended = false;
    while (!blended) {
      for (int tick : {1, 5, 9, 13}) {
        step = (step + 1) % 3;
        show(PLANE_X, tick);
        show(step == 0 ? PLANE_A : PLANE_B, tick);
      }
      blended = refresh();
    }
    if (blend < 4) continue;  // two periods to see
    ASSERT_TRUE(lcd_grey_image) << "blend " << blend;
    EXPECT_EQ(LcdShades[0], 85) << "blend " << blend;
    EXPECT_EQ(LcdShades[1], 170) << "blend " << blend;
    EXPECT_EQ(LcdShades[2], 255) << "blend " << blend;
    EXPECT_EQ(LcdShades[3], 0) << "blend " << blend;
  }
}

// One move, at each place within a blend: at most the one blend that saw
// both pictures is grey, and the next is B alone, as the setting off draws.
TEST_F(LcdGrey, OneMoveLeavesAtMostOneGreyBlend) {
  for (int snapshots_before : {0, 1, 2}) {
    for (int tick : {0, 7, 15}) {
      SCOPED_TRACE("after " + std::to_string(snapshots_before) + " snapshots, tick " + std::to_string(tick));
      setup_lcd();
      show(PLANE_A, 0);
      for (int i = 0; i < 6; ++i) refresh();
      ASSERT_FALSE(lcd_grey_image);
      for (int i = 0; i < snapshots_before; ++i) refresh();
      show(PLANE_B, tick);
      int grey_blends = 0;
      for (int blends = 0; blends < 3;) {
        if (!refresh()) continue;
        ++blends;
        grey_blends += lcd_grey_image;
      }
      EXPECT_LE(grey_blends, 1);
      EXPECT_FALSE(lcd_grey_image);
      EXPECT_EQ(LcdPixels[0], 0);
      EXPECT_EQ(LcdPixels[1], 3);
      EXPECT_EQ(LcdPixels[2], 3);
    }
  }
}

// With the setting off the moving address is summed as it always was.
TEST_F(LcdGrey, OffSumsTheSnapshots) {
  lcd_grey_levels = false;
  int step = 0;
  for (int i = 0; i < 30; ++i) {
    for (int tick : {1, 5, 9, 13}) {
      step = (step + 1) % 3;
      show(step == 0 ? PLANE_A : PLANE_B, tick);
    }
    if (refresh()) {
      EXPECT_FALSE(lcd_grey_image);
      EXPECT_EQ(LcdPixels[0], 1);
      EXPECT_EQ(LcdPixels[1], 2);
      EXPECT_EQ(LcdPixels[2], 3);
    }
  }
}

}  // namespace
