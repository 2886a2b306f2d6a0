// The 32 I/O ports and the hardware tick.
#pragma once
#include <cstdint>

uint8_t io_read_byte(uint32_t port);
void io_write_byte(uint32_t port, uint8_t value);
