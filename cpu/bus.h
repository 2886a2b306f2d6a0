// What the processor needs from the world around it. The program defines
// these in machine/; the conformance and benchmark tools define them over a
// flat test bus. Same processor code, another link line.
#pragma once
#include <cstdint>

uint8_t read_byte(uint32_t address);
uint16_t read_word(uint32_t address);
uint32_t read_long(uint32_t address);
void write_byte(uint32_t address, uint32_t value);
void write_word(uint32_t address, uint32_t value);
void write_long(uint32_t address, uint32_t value);

// Host address of the byte the 24-bit address selects; instruction fetch
// reads through it. Every buffer it points into must be followed by at least
// 16 bytes of 0xFF: an instruction running past the end reads its last words
// from there, and the processor takes a 0xFFFF opcode fetched past the end as
// the sign to translate the program counter again.
uint8_t* host_pointer(uint32_t address);

// Half-open host range [begin, end) of the buffer that holds `address`, so
// that fetching can tell when it runs off its buffer.
void fetch_bounds(uint32_t address, const uint8_t** begin, const uint8_t** end);

// The machine's periodic step, called by the execution loop.
void hardware_tick();

// A status-register write left the interrupt mask below 4: the machine may
// look at its link and request level 4.
void link_check_on_mask_lowered();
