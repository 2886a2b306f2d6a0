// The calculator's 24-bit address space: RAM, ROM, the I/O register block
// and the bank table that maps addresses onto them.
#pragma once
#include <cstdint>
#include "cpu/bus.h"
#include "cpu/state.h"

// Indexed by address bits 21-23: base and mask map an address onto its
// buffer. The table is the one the bus publishes to the processor, so a bank
// set with map_bank also serves the processor's plain accesses directly.
inline BusWindow (&BankTable)[8] = BusWindows;

// Maps bank `index` onto base + (address AND mask); `direct` lets the
// processor read and write it without a call (RAM and ROM, not the ports).
void map_bank(int index, uint8_t* base, uint32_t mask, bool direct = true);

// Ports 0x00-0x1F, then the spare bytes a long access at port 0x1E reaches.
constexpr int IO_REGISTER_COUNT = 36;
extern uint8_t* IoRegisters;

// These buffers and IoRegisters have the fetch guard on either side
// (new_code_buffer).
extern uint8_t* ram_buffer;
extern uint8_t* rom_buffer;
extern uint32_t ram_size;
extern uint32_t rom_size;

bool setup_memory(int ram_kb, uint32_t rom_size);

// The debugger's view of the address space. A byte reads as the processor
// would read it, except that a port read has none of its side effects (see
// io_peek_byte); a byte is written as the processor writes it.
uint8_t peek_byte(uint32_t address);
void poke_byte(uint32_t address, uint8_t value);

// While set, every data access of the processor (every byte of it counted
// once, as `size` bytes at `address`) is told to `watch` before it is made:
// the banks stop serving the processor directly, so that all accesses come
// through the calls. Null ends the watching.
using MemoryWatch = void (*)(uint32_t address, uint32_t size, bool write);
void watch_memory(MemoryWatch watch);

// Guarding a block of RAM (bytes [offset, offset + size), size at most
// RAM_GUARD_GRAINS grains, not reaching past its end) against unnoticed writes: while
// guarded, the banks that map RAM serve the processor directly only below
// `offset`, so that every write into the block comes through the calls (or
// poke_byte), which mark the grains it reaches in ram_guard_written. The
// guard pays for the accesses it sends through the calls: each access the
// calls make to RAM or ROM while guarded spends one of the calls left, and
// the one that spends the last ends the guard; ending a guard that was on
// marks every grain, as the block is no longer watched. Each call gives `calls` more, up to
// `most` left (the same block guarded on; another block starts the count
// anew).
constexpr uint32_t RAM_GUARD_GRAIN = 64;
void guard_ram_block(uint32_t offset, uint32_t size, uint32_t calls, uint32_t most);
void end_ram_guard();
bool ram_guarded();
// Entry k not 0: bytes [k * RAM_GUARD_GRAIN, (k + 1) * RAM_GUARD_GRAIN) of
// the block were written since the guard's owner last cleared the entries
// (only it does). The last entry is spare: a write at the block's end may
// mark it.
constexpr int RAM_GUARD_GRAINS = 64;
alignas(8) extern uint8_t ram_guard_written[RAM_GUARD_GRAINS + 8];
// Some entry of ram_guard_written is marked.
extern bool ram_guard_any_written;
