// The 104-byte saved form of the processor.
#include <gtest/gtest.h>

#include "cpu/core.h"
#include "tools/cpu_testbus/flat_bus.h"

namespace {

// Checks the saved record field by field, then restores one whose host pointer bytes have been
// overwritten. fill gives the data and address registers distinct values, and le32 puts each field
// together from single bytes, so the checks do not depend on the host's byte order.
uint32_t le32(const ProcessorStateRecord& r, int at) {
  return r.bytes[at] | r.bytes[at + 1] << 8 | r.bytes[at + 2] << 16 | static_cast<uint32_t>(r.bytes[at + 3]) << 24;
}

void fill(CpuState& c) {
  for (int i = 0; i < 8; ++i) c.d[i] = 0x01010101u * static_cast<uint32_t>(i + 1);
  for (int i = 0; i < 7; ++i) c.a[i] = 0x10000000u + static_cast<uint32_t>(i);
  c.a[7] = 0x7FF0;
  c.other_sp = 0x6FF0;
  c.vbr = 0;
  c.sfc = 5;
  c.dfc = 6;
}

TEST(ProcessorStateRecord, LayoutIsLittleEndianWithTheExactProgramCounter) {
  flat_bus_init();
  cpu = CpuState{};
  fill(cpu);
  cpu.sr = 0x2715;
  // Set before write_sr so that the S bit in 0x2715 is no change of mode: the stacks are not
  // exchanged and a[7] stays 0x7FF0.
  cpu.s = 1;
  write_sr();
  jump_to(0x1000);
  set_fetch_pointer(fetch_pointer() + 6);  // three words into the code
  ProcessorStateRecord record;
  write_processor_record(record);
  EXPECT_EQ(le32(record, 0), 0x01010101u);
  EXPECT_EQ(le32(record, 60), 0x7FF0u);
  EXPECT_EQ(le32(record, 64), 0x6FF0u);
  EXPECT_EQ(record.bytes[68] | record.bytes[69] << 8, 0x2715);
  EXPECT_EQ(record.bytes[71], 1);   // s
  EXPECT_EQ(le32(record, 76), 7u);  // int_mask
  EXPECT_EQ(le32(record, 80), 0x1006u);
  EXPECT_EQ(le32(record, 96), 5u);
  EXPECT_EQ(le32(record, 100), 6u);
  // Writing the record also moves pc_base up to the exact counter, 0x1000 + 6.
  EXPECT_EQ(cpu.pc_base, 0x1006u);
}

TEST(ProcessorStateRecord, GarbageHostPointerWordsRestoreCorrectly) {
  flat_bus_init();
  cpu = CpuState{};
  fill(cpu);
  cpu.sr = 0x0004;  // user mode, Z
  write_sr();
  jump_to(0x2468);
  CpuState saved = cpu;
  ProcessorStateRecord record;
  write_processor_record(record);
  for (int at = 84; at < 92; ++at) record.bytes[at] = 0xA5;

  cpu = CpuState{};
  CondFlags = 0;
  read_processor_record(record);
  write_sr();  // as the state-file loader does
  // The fetch pointer is made anew from pc_base, so the garbage in bytes 84 to 91 must not matter.
  jump_to(cpu.pc_base);
  EXPECT_EQ(std::memcmp(cpu.r, saved.r, sizeof cpu.r), 0);
  EXPECT_EQ(cpu.other_sp, saved.other_sp);
  EXPECT_EQ(cpu.s, 0);
  EXPECT_EQ(cpu.int_mask, 0);
  EXPECT_EQ(current_pc(), 0x2468u);
  EXPECT_EQ(fetch_pointer(), flat_memory + 0x2468);
  compose_sr();
  EXPECT_EQ(cpu.sr, 0x0004);
}

}  // namespace
