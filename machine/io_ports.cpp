#include "machine/io_ports.h"

#include <cstring>

#include "cpu/bus.h"
#include "cpu/state.h"
#include "machine/front_end_hooks.h"
#include "machine/keyboard_matrix.h"
#include "machine/lcd.h"
#include "machine/link_port.h"
#include "machine/memory.h"

FrontEndHooks front_end_hooks;
uint8_t timer_reload = 0;
int tick_count = 0;
int on_key_down = 0;

namespace {

constexpr uint8_t LINK_DATA_BIT = 0x02;  // port 0x0C: the link wants service

// Most reads find every key up: one look over the matrix's keys (0 to
// TIKEY_ON - 1; a key beyond them, down or not, reads the same) instead of
// the rows, in words of the host's own width (a 64-bit word is two on the
// console).
constexpr size_t SCANNED_KEYS = (TIKEY_ON + 7) / 8 * 8;
static_assert(SCANNED_KEYS <= sizeof KeyState);

bool any_key_down() {
  using Word = uintptr_t;
  // KeyState is declared 8-aligned; an alignment assumption here crashes
  // clang 14 under UBSan.
  const uint8_t* keys = KeyState;
  Word any = 0;
#pragma GCC unroll 32
  for (size_t k = 0; k < SCANNED_KEYS; k += sizeof(Word)) {
    Word word;
    std::memcpy(&word, keys + k, sizeof word);
    any |= word;
  }
  return any != 0;
}

uint8_t keyboard_read() {
  if (!any_key_down()) return 0xFF;
  uint32_t mask = static_cast<uint32_t>(IoRegisters[0x18]) << 8 | IoRegisters[0x19];
  uint8_t down = 0;
  for (int row = 0; row < MATRIX_ROWS; ++row)
    if (!(mask & (1u << row))) down |= matrix_row_byte(row);
  return static_cast<uint8_t>(~down);
}

}  // namespace

void request_irq(int level) {
  raise_special(SF_IRQ_CHECK);
  PendingIrqLevel = level;
}

void raise_irq(int level) {
  raise_special(SF_IRQ_CHECK);
  if (PendingIrqLevel < level) PendingIrqLevel = level;
}

void update_lcd_address() {
  uint32_t units = static_cast<uint32_t>(IoRegisters[0x10]) << 8 | IoRegisters[0x11];
  // The display side wraps the block within the RAM.
  set_lcd_source(ram_buffer + 8 * units);
}

uint8_t io_read_byte(uint32_t port) {
  switch (port) {
    case 0x00:
      return IoRegisters[0x00] | 0x04;
    case 0x01:
      return ram_size == 131072 ? (IoRegisters[0x01] | 0x01) : (IoRegisters[0x01] & 0xFE);
    case 0x0D:
      return link_byte_available() ? 0x60 : 0x40;
    case 0x0F:
      return link_receive_byte();
    case 0x1A:
      return on_key_down ? 0x00 : 0x02;
    case 0x1B:
      return keyboard_read();
    default:
      return port < IO_REGISTER_COUNT ? IoRegisters[port] : 0;
  }
}

uint8_t io_peek_byte(uint32_t port) {
  // The only read that changes anything takes the link's byte.
  if (port == 0x0F) return IoRegisters[0x0F];
  return io_read_byte(port);
}

void io_write_byte(uint32_t port, uint8_t value) {
  switch (port) {
    case 0x0C:
      IoRegisters[0x0C] = value;
      if (value & LINK_DATA_BIT) request_irq(4);
      return;
    case 0x0F:
      link_send_byte(value);
      return;
    case 0x10:
    case 0x11:
      IoRegisters[port] = value;
      update_lcd_address();
      return;
    case 0x17:
      timer_reload = value;
      return;
    default:
      if (port < IO_REGISTER_COUNT) IoRegisters[port] = value;
      return;
  }
}

namespace {

// Every sixteenth tick: input, the link's idle count and the LCD. Out of
// line, so that the other ticks make no call.
__attribute__((noinline)) void frame_tick() {
  if (front_end_hooks.sample_input) front_end_hooks.sample_input();
  on_key_down = KeyState[TIKEY_ON] ? 1 : 0;
  if (on_key_down) request_irq(6);
  link_idle_period();
  if (front_end_hooks.frame_work) front_end_hooks.frame_work(lcd_refresh());
  tick_count = 0;
}

}  // namespace

void hardware_tick() {
  if (link_poll()) IoRegisters[0x0C] |= LINK_DATA_BIT;
  if (IoRegisters[0x0C] & LINK_DATA_BIT) request_irq(4);

  uint8_t count = IoRegisters[0x17];
  if (count == 0) {
    IoRegisters[0x17] = timer_reload;
    raise_irq(5);
  } else {
    IoRegisters[0x17] = static_cast<uint8_t>(count + 1);
  }

  if ((tick_count & 3) == 0) request_irq(1);
  if (++tick_count < 16) return;
  frame_tick();
}

// A tick does nothing but count while the link has nothing to poll and no
// request waits, the timer does not read 0, no keyboard request is due and
// it is not the sixteenth.
int hardware_quiet_ticks() {
  if (link_transfer_active || (!link_byte_waiting && link_device_has_input())) return 0;
  if (IoRegisters[0x0C] & LINK_DATA_BIT) return 0;
  int before_keyboard = -tick_count & 3;  // the next tick_count divisible by 4
  int before_frame = 15 - tick_count;     // the sixteenth, tick_count 15
  int before_timer = static_cast<uint8_t>(-IoRegisters[0x17]);  // the count reads 0
  int n = before_keyboard < before_frame ? before_keyboard : before_frame;
  n = n < before_timer ? n : before_timer;
  return n > 0 ? n : 0;
}

void hardware_skip_ticks(int n) {
  IoRegisters[0x17] = static_cast<uint8_t>(IoRegisters[0x17] + n);
  tick_count += n;
}

void link_check_on_mask_lowered() {
  if (!transfer_ever_started) return;
  if ((IoRegisters[0x0C] & LINK_DATA_BIT) || link_poll()) {
    IoRegisters[0x0C] |= LINK_DATA_BIT;
    request_irq(4);
  }
}
