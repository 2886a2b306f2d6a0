// The 32 I/O ports and the hardware tick.
#pragma once
#include <cstdint>

// Port numbers 0-31; 32-35 are the spare bytes a long access at port 0x1E
// reaches, plain storage.
uint8_t io_read_byte(uint32_t port);
// What a read of the port shows, without its side effects: for the debugger.
uint8_t io_peek_byte(uint32_t port);
void io_write_byte(uint32_t port, uint8_t value);

// Interrupt requests to the processor. request_irq replaces whatever level
// is pending; raise_irq only raises it.
void request_irq(int level);
void raise_irq(int level);

// Reload value of the timer (port 0x17 writes); saved with the machine.
extern uint8_t timer_reload;
// Position of the tick within its 16-tick cycle; not saved.
extern int tick_count;
// The ON key as last sampled on a sixteenth tick.
extern int on_key_down;

// Points the LCD at RAM offset 8 * (port 0x10 * 256 + port 0x11).
void update_lcd_address();
