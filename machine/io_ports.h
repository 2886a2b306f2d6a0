// The 32 I/O ports and the hardware tick.
#pragma once
#include <cstdint>

uint8_t io_read_byte(uint32_t port);
void io_write_byte(uint32_t port, uint8_t value);

// False in tools that run the processor on the machine without a screen or
// buttons: the sixteenth-tick input sampling and LCD refresh are left out.
extern bool tick_runs_frame_work;
