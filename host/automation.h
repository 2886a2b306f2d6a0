// Hooks of the scripted runner and the real-time pacing.
#pragma once
#include <cstdint>

// Called at the start of every button poll: a scripted run pushes its due
// button events into SDL's queue here, so they arrive like real presses.
void automation_step();

// When set (--emulated-time), button samples are timed by the scripts'
// emulated clock instead of the wall clock, so that what a menu or the
// on-screen keyboard times (a repeat, the board's short press) lasts the
// same emulated time at any speed.
extern bool ButtonTimesEmulated;
// That clock in microseconds.
uint32_t script_clock_us();

// Called by the hardware tick on every sixteenth tick: sleeps while the
// emulation is ahead of the wall clock.
void pace_emulation();

// Benchmarks watch the emulated time: run at the end of every sixteenth
// tick's frame work when set.
extern void (*PeriodHook)();
