// A flat 16 MB address space for running the processor on its own: the
// conformance runner and the processor's unit tests define the bus through
// it instead of the calculator's memory map.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t FLAT_BUS_SIZE = 0x1000000;

// The memory, with slack beyond its end for instructions that run past it.
extern uint8_t* flat_memory;

// Every address a write touched since the last clear, so that a test can
// undo exactly what it left.
extern std::vector<uint32_t> flat_written;
extern bool flat_track_writes;

// How often a status write lowered the mask below 4 (the link-port hook).
extern int flat_link_checks;

// Called by hardware_tick; tests set it to request interrupts.
extern void (*flat_tick_hook)();
extern int flat_tick_count;

void flat_bus_init();
void flat_poke_word(uint32_t address, uint16_t value);
uint16_t flat_peek_word(uint32_t address);
