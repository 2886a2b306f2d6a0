// The processor's registers and flags, the status register taken apart and
// put together, the program counter as a host pointer, and the saved form.
#include <cstring>

#include "cpu/core.h"
#include "cpu/byte_order.h"

ProcessorRecords processor_records;

// Gathers the separately kept fields into cpu.sr; supervisor mode with mask 7, X and Z set gives
// 0x2714. Bits without a field come out as 0.
void compose_sr() {
  cpu.sr = static_cast<uint16_t>(cpu.t << 15 | cpu.s << 13 | (cpu.int_mask & 7) << 8 | cpu.x << 4 |
                                 flag_n() << 3 | flag_z() << 2 | flag_v() << 1 | flag_c());
}

void write_sr() {
  uint8_t old_s = cpu.s;
  uint32_t sr = cpu.sr;
  set_flags(sr >> 3 & 1, sr >> 2 & 1, sr >> 1 & 1, sr & 1);
  cpu.x = sr >> 4 & 1;
  cpu.int_mask = static_cast<int32_t>(sr >> 8 & 7);
  cpu.s = sr >> 13 & 1;
  cpu.t = sr >> 15 & 1;
  // a[7] belongs to the active mode, so the two stack pointers trade places only when S really
  // changes; writing the same S again leaves them alone.
  if (cpu.s != old_s) {
    uint32_t sp = cpu.a[7];
    cpu.a[7] = cpu.other_sp;
    cpu.other_sp = sp;
  }
  if (cpu.int_mask < 4) link_check_on_mask_lowered();
  // The new mask may admit an interrupt that was held back, so the loop is made to look after this
  // instruction.
  raise_special(SF_IRQ_CHECK);
  if (cpu.t)
    raise_special(SF_TRACE_ARMED);
  else
    SpecialFlags &= ~(SF_TRACE_ARMED | SF_TRACE_DUE);
}

void branch_far(uintptr_t target) {
  // The host distance from fetch_base becomes a distance from pc_base. A backward branch wraps in
  // 32 bits and still comes out right: pc_base 0x1000 and a target 0x10 bytes before fetch_base
  // give 0xFF0.
  loop_jump_to(cpu.pc_base + static_cast<uint32_t>(target - reinterpret_cast<uintptr_t>(cpu.fetch_base)));
}

namespace {

// The translation itself, with the windows and the fetch pointer as the side
// of the loop it runs on reaches them.
template <bool InLoop>
inline void translate_pc(uint32_t address) {
  // Only 24 address bits count: 0xFF001000 becomes 0x001000.
  cpu.pc_base = address & 0xFFFFFF;
  const BusWindow& w = InLoop ? window_of(cpu.pc_base) : window_in(BusWindows, cpu.pc_base);
  if (w.even_words) {
    // The window's buffer is mask + 1 bytes long and repeats through the window: with mask 0xFFFF,
    // address 0x12345 lands at offset 0x2345.
    cpu.fetch_base = w.base + (cpu.pc_base & w.mask);
    fetch_window.begin = w.base;
    fetch_window.end = w.base + w.mask + 1;
    fetch_window.size = uintptr_t{w.mask} + 1;
  } else {
    cpu.fetch_base = host_pointer(cpu.pc_base);
    fetch_bounds(cpu.pc_base, &fetch_window.begin, &fetch_window.end);
    fetch_window.size = static_cast<uintptr_t>(fetch_window.end - fetch_window.begin);
  }
  // Inside the loop the pointer may live in a register, so it is set directly; elsewhere
  // set_fetch_pointer() picks the place that is current.
  if constexpr (InLoop) fetch_ptr = cpu.fetch_base;
  else set_fetch_pointer(cpu.fetch_base);
}

}  // namespace

void jump_to(uint32_t address) { translate_pc<false>(address); }

void loop_jump_to(uint32_t address) { translate_pc<true>(address); }

// Turns a run-time condition number into the matching template instance; only the low four bits
// count, so 0x12 tests condition 2.
bool test_condition(int cc) {
  switch (cc & 15) {
    case 0: return condition<0>();
    case 1: return condition<1>();
    case 2: return condition<2>();
    case 3: return condition<3>();
    case 4: return condition<4>();
    case 5: return condition<5>();
    case 6: return condition<6>();
    case 7: return condition<7>();
    case 8: return condition<8>();
    case 9: return condition<9>();
    case 10: return condition<10>();
    case 11: return condition<11>();
    case 12: return condition<12>();
    case 13: return condition<13>();
    case 14: return condition<14>();
    default: return condition<15>();
  }
}

void write_processor_record(ProcessorStateRecord& record) {
  // Folds the distance fetched so far into pc_base, so that the stored address is that of the next
  // instruction word.
  jump_to(current_pc());
  compose_sr();
  uint8_t* b = record.bytes;
  // Bytes that no field below fills stay 0, so equal states give equal records.
  std::memset(b, 0, PROCESSOR_STATE_RECORD_SIZE);
  for (int i = 0; i < 8; ++i) put_le32(b + 4 * i, cpu.d[i]);
  for (int i = 0; i < 8; ++i) put_le32(b + 32 + 4 * i, cpu.a[i]);
  put_le32(b + 64, cpu.other_sp);
  put_le16(b + 68, cpu.sr);
  b[70] = cpu.t;
  b[71] = cpu.s;
  b[72] = cpu.x;
  b[73] = cpu.stopped;
  put_le32(b + 76, static_cast<uint32_t>(cpu.int_mask));
  put_le32(b + 80, cpu.pc_base);
  // 84 and 88 would hold host pointers, which mean nothing in another run.
  put_le32(b + 92, cpu.vbr);
  put_le32(b + 96, cpu.sfc);
  put_le32(b + 100, cpu.dfc);
}

void read_processor_record(const ProcessorStateRecord& record) {
  const uint8_t* b = record.bytes;
  for (int i = 0; i < 8; ++i) cpu.d[i] = get_le32(b + 4 * i);
  for (int i = 0; i < 8; ++i) cpu.a[i] = get_le32(b + 32 + 4 * i);
  cpu.other_sp = get_le32(b + 64);
  cpu.sr = static_cast<uint16_t>(get_le16(b + 68));
  cpu.t = b[70] & 1;
  // S is restored directly, beside stack pointers already saved in active and other order; a later
  // write_sr() with the same S in cpu.sr therefore does not swap them.
  cpu.s = b[71] & 1;
  cpu.x = b[72] & 1;
  cpu.stopped = b[73] & 1;
  cpu.int_mask = static_cast<int32_t>(get_le32(b + 76) & 7);
  cpu.pc_base = get_le32(b + 80) & 0xFFFFFF;
  cpu.vbr = get_le32(b + 92);
  cpu.sfc = get_le32(b + 96);
  cpu.dfc = get_le32(b + 100);
}
