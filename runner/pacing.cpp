// The hooks of scripted runs and of the real-time pacing.
#include "runner/pacing.h"

#include <cstdint>
#include <cstdio>
#include <numeric>

#include "cpu/execution.h"
#include "machine/startup.h"
#include "platform/buttons.h"
#include "platform/settings.h"
#include "runner/script.h"

int PaceSpeedPercent = 0;
bool PaceStats = false;
bool fast_key_held = false;
void (*PeriodHook)() = nullptr;

namespace {

// The tick's frame work runs every 16 hardware ticks: 100 times a second at
// the calculator's speed.
constexpr double PERIODS_PER_SECOND = TICKS_PER_SECOND / 16.0;
// Further behind than this, the emulation was held up (a menu, a slow
// host): start counting afresh instead of racing to catch up.
constexpr double RESYNC_MS = 100.0;
// Shorter sleeps are left for the next period: the sleep is coarse.
constexpr double MIN_SLEEP_MS = 3.0;

bool paced = false;
uint32_t reference_ms = 0;
uint64_t periods = 0;
int reference_speed = 0;

// Emulated time as the tick counts it: every sixteenth tick comes here.
uint64_t emulated_ticks = 0;

// The scripts' emulated clock in 1/1600000 s (a tick is 1000, a millisecond
// 1600). It follows the ticks while the emulation runs; while a menu holds
// the emulation it follows the menu's rests or the wall clock (see
// script_clock_us), so that waits in a menu end as well.
uint64_t script_clock = 0;
uint64_t clock_last_ticks = 0;
uint32_t clock_last_ms = 0;
bool clock_started = false;

uint32_t stats_start_ms = 0;
uint64_t stats_periods = 0;
uint64_t stats_instructions = 0;
bool stats_started = false;

void report_stats(uint32_t now) {
  // The instructions the processor executed: a stopped one (waiting for an
  // interrupt, as the calculator does when idle) counts ticks, not these.
  uint64_t instructions = executed_instructions();
  if (!stats_started) {
    stats_started = true;
    stats_start_ms = now;
    stats_periods = 0;
    stats_instructions = instructions;
    return;
  }
  stats_periods++;
  uint32_t elapsed = now - stats_start_ms;
  if (elapsed < 1000) return;
  double seconds = elapsed / 1000.0;
  double ticks = stats_periods * 16.0 / seconds;
  double rate = static_cast<double>(instructions - stats_instructions) / seconds;
  std::printf("pocket92: %.0f ticks/s, %.0f instructions/s\n", ticks, rate);
  std::fflush(stdout);
  stats_start_ms = now;
  stats_periods = 0;
  stats_instructions = instructions;
}

}  // namespace

bool ButtonTimesEmulated = false;
bool AutomationHeld = false;

namespace {

// Once the script has ended (or when there is none) the front end's pauses
// are real ones again, for whoever goes on by hand.
bool rests_emulated() { return ButtonTimesEmulated && script_running(); }

// script_clock / divisor: while the clock fits in 32 bits (45 minutes of
// it), a 32-bit division, which a 32-bit processor does itself rather than
// in a library routine of hundreds of instructions at every button poll.
uint64_t clock_divided(uint64_t divisor) {
  if (script_clock <= UINT32_MAX && divisor <= UINT32_MAX)
    return static_cast<uint32_t>(script_clock) / static_cast<uint32_t>(divisor);
  return script_clock / divisor;
}

}  // namespace

// TICKS_PER_SECOND * 1000 clock units a second: a microsecond is
// TICKS_PER_SECOND / 1000 of them, in lowest terms.
uint32_t script_clock_us() {
  constexpr uint64_t common = std::gcd(uint64_t{1000}, uint64_t{TICKS_PER_SECOND});
  return static_cast<uint32_t>(script_clock * (1000 / common) / (TICKS_PER_SECOND / common));
}

void automation_step() {
  if (AutomationHeld) return;
  uint32_t now = milliseconds_now();
  if (!clock_started) {
    clock_started = true;
  } else if (emulated_ticks != clock_last_ticks) {
    script_clock += (emulated_ticks - clock_last_ticks) * 1000;
  } else if (machine_started && !rests_emulated()) {
    // A menu holds the calculator: its rests move the clock in emulated
    // time, the wall clock does otherwise. Before the machine starts it
    // stands still, so that no run's times depend on the host's start-up.
    script_clock += uint64_t{now - clock_last_ms} * TICKS_PER_SECOND;
  }
  clock_last_ticks = emulated_ticks;
  clock_last_ms = now;
  script_step(now, clock_divided(1000));
}

void rest_milliseconds(uint32_t ms) {
  if (rests_emulated())
    script_clock += uint64_t{ms} * TICKS_PER_SECOND;
  else
    sleep_milliseconds(ms);
}

uint32_t front_end_milliseconds() {
  return rests_emulated() ? static_cast<uint32_t>(clock_divided(TICKS_PER_SECOND)) : milliseconds_now();
}

void pace_emulation() {
  emulated_ticks += 16;
  if (PeriodHook) PeriodHook();
  // The clock is read only when something needs it: unpaced without the
  // figures, nothing does.
  const bool stats = PaceStats;
  uint32_t now = stats ? milliseconds_now() : 0;
  if (stats) report_stats(now);
  // ti92.cfg is read by the time the calculator ticks.
  if (PaceSpeedPercent < 0) PaceSpeedPercent = settings.ti92_speed;
  if (PaceSpeedPercent <= 0 || fast_key_held) {
    paced = false;
    return;
  }
  if (!stats) now = milliseconds_now();
  if (!paced || reference_speed != PaceSpeedPercent) {
    paced = true;
    reference_ms = now;
    periods = 0;
    reference_speed = PaceSpeedPercent;
    return;
  }
  periods++;
  double due = reference_ms + periods * 1000.0 * 100.0 / (PERIODS_PER_SECOND * PaceSpeedPercent);
  double ahead = due - static_cast<double>(now);
  if (ahead < -RESYNC_MS) {
    reference_ms = now;
    periods = 0;
  } else if (ahead >= MIN_SLEEP_MS) {
    sleep_milliseconds(static_cast<uint32_t>(ahead));
  }
}
