// The pace of the emulation and the scripts' clock: the real-time pacing
// of the sixteenth tick's frame work, and the step of a scripted run.
#pragma once
#include <cstdint>

// The real calculator's hardware ticks a second: its timer counts once every
// 6250 processor cycles at the nominal 10 MHz. Emulated milliseconds follow it.
constexpr uint32_t TICKS_PER_SECOND = 1600;

// Emulated speed in percent of TICKS_PER_SECOND; 0 runs as fast as the host
// allows. Negative: the speed of ti92.cfg, taken at the first paced tick
// (the program starts so unless --speed is given). The library default is
// 0 so that tests driving the tick are never slowed.
extern int PaceSpeedPercent;
// Prints ticks and instructions per second once a second when set.
extern bool PaceStats;
// Tab held in the PC-keyboard layout: the calculator runs unpaced meanwhile.
extern bool fast_key_held;

// Called at the start of every button poll: a scripted run pushes its due
// button events into SDL's queue here, so they arrive like real presses.
void automation_step();

// When set (--emulated-time), button samples are timed by the scripts'
// emulated clock instead of the wall clock, so that what a menu or the
// on-screen keyboard times (a repeat, the board's short press) lasts the
// same emulated time at any speed.
extern bool ButtonTimesEmulated;
// That clock in microseconds. It starts at the first poll that steps the
// script, and follows the emulated ticks while the calculator runs. While a
// menu holds the calculator it follows the menu's rests when the script runs
// in emulated time, and the wall clock otherwise.
uint32_t script_clock_us();

// Set while the program starts (the splash): its polls leave the script and
// its clock where they are, so that the start-up's wall time counts against
// no wait and no scripted press is taken before the program is ready.
extern bool AutomationHeld;

// A front end's pause between two polls (a menu's rest, a message's second):
// while a script runs in emulated time it moves the scripts' clock on by ms
// at once, so that a scripted menu takes the same steps on any host and no
// wall time; otherwise it sleeps.
void rest_milliseconds(uint32_t ms);
// The time those pauses are measured in: the scripts' clock in milliseconds
// while a script runs in emulated time, otherwise the wall clock.
uint32_t front_end_milliseconds();

// Called by the hardware tick on every sixteenth tick: sleeps while the
// emulation is ahead of the wall clock.
void pace_emulation();

// Benchmarks watch the emulated time: run at the end of every sixteenth
// tick's frame work when set.
extern void (*PeriodHook)();
