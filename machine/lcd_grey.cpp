#include "machine/lcd_grey.h"

#include <cstring>

#include "machine/io_ports.h"

alignas(8) uint8_t LcdShades[LCD_WIDTH * LCD_HEIGHT];
uint8_t LcdShadeRowsChanged[LCD_HEIGHT];

namespace {

constexpr int LCD_ROW_BYTES = LCD_WIDTH / 8;
constexpr uint32_t RUNS = 64;             // address changes remembered
constexpr uint32_t MAX_CYCLE_RUNS = 16;   // changes in one period
constexpr uint32_t MAX_PERIOD = 255;      // ticks; a pixel's weighted sum then fits its byte
constexpr int MAX_PLANES = 4;             // pictures in one period
constexpr uint32_t BLEND_TICKS = 32;      // from a blend's first snapshot to its last

// One address and the tick from which the LCD showed it.
struct Run {
  uint32_t offset;
  uint32_t start;
};
Run runs[RUNS];
uint32_t run_total;  // runs recorded since the reset; the last is still going on
uint32_t lcd_clock;  // ticks, at the last snapshot

// A picture of a period and the ticks of it the LCD showed that picture.
struct Plane {
  uint32_t offset;
  uint32_t weight;
};
// What LcdShades was last composed from, when it came from a period: the
// weights and a copy of each picture, so that only changed rows are redone.
Plane used[MAX_PLANES];
int used_count;
uint32_t used_period;
uint32_t used_longest;  // ticks: the longest run of that period
uint8_t kept[MAX_PLANES][LCD_BLOCK_BYTES];
bool shades_from_period;

Run& run_at(uint32_t i) { return runs[i % RUNS]; }
uint32_t run_length(uint32_t i) { return run_at(i + 1).start - run_at(i).start; }

// The smallest period that the address changes repeat in, twice over, with
// the run going on now no longer than its place in the period allows. So a
// game that stops moving the address is not held to its old pattern.
bool find_period(uint32_t now, Plane* planes, int* count, uint32_t* period) {
  uint32_t n = run_total < RUNS ? run_total : RUNS;
  if (n < 5) return false;
  uint32_t current = run_total - 1;
  uint32_t elapsed = now - run_at(current).start;
  for (uint32_t k = 2; k <= MAX_CYCLE_RUNS && 2 * k + 1 <= n; ++k) {
    if (run_at(current - k).offset != run_at(current).offset || elapsed > run_length(current - k)) continue;
    uint32_t p = 0;
    bool same = true;
    for (uint32_t j = 1; j <= k && same; ++j) {
      uint32_t a = current - j, b = current - j - k;
      same = run_at(a).offset == run_at(b).offset && run_length(a) == run_length(b);
      p += run_length(a);
    }
    if (!same || p > MAX_PERIOD) continue;
    int c = 0;
    for (uint32_t j = 1; j <= k; ++j) {
      const Run& r = run_at(current - j);
      int i = 0;
      while (i < c && planes[i].offset != r.offset) ++i;
      if (i == c) {
        if (c == MAX_PLANES) return false;
        planes[c++] = {r.offset, 0};
      }
      planes[i].weight += run_length(current - j);
    }
    // In address order: the same period found from another run on gives the
    // same list, and its shades need not be made again.
    for (int i = 1; i < c; ++i)
      for (int j = i; j > 0 && planes[j - 1].offset > planes[j].offset; --j) {
        Plane t = planes[j];
        planes[j] = planes[j - 1];
        planes[j - 1] = t;
      }
    *count = c;
    *period = p;
    used_longest = 0;
    for (uint32_t j = 1; j <= k; ++j)
      if (run_length(current - j) > used_longest) used_longest = run_length(current - j);
    return true;
  }
  return false;
}

// An interrupt the game missed (its mask was up) breaks the pattern for two
// periods: the last weights hold while every address shown since is one of
// their pictures and no run has outlasted the longest by half.
bool period_holds(uint32_t now) {
  if (!shades_from_period) return false;
  uint32_t current = run_total - 1;
  if (now - run_at(current).start > used_longest + used_longest / 2) return false;
  uint32_t n = run_total < RUNS ? run_total : RUNS;
  for (uint32_t j = 0; j < n; ++j) {
    const Run& r = run_at(current - j);
    int i = 0;
    while (i < used_count && used[i].offset != r.offset) ++i;
    if (i == used_count) return false;
    if (r.start + 2 * used_period <= now) return true;
    if (j > 0 && run_length(current - j) > used_longest + used_longest / 2) return false;
  }
  return false;
}

// Stores a row of shades where it differs, flagging it for the display.
void store_row(int r, const uint8_t* row) {
  uint8_t* out = LcdShades + r * LCD_WIDTH;
  if (std::memcmp(out, row, LCD_WIDTH) == 0) return;
  std::memcpy(out, row, LCD_WIDTH);
  LcdShadeRowsChanged[r] = 1;
}

// Each pixel's ticks lit in the period, as a share of it. The weights add
// byte-wise without carries: their sum, the period, is at most 255.
void shade_period(const Plane* planes, int count, uint32_t period) {
  uint8_t share[256];
  for (uint32_t a = 0; a <= period; ++a) share[a] = static_cast<uint8_t>((a * 255 + period / 2) / period);
  bool same = shades_from_period && count == used_count && period == used_period;
  for (int i = 0; same && i < count; ++i) same = planes[i].offset == used[i].offset && planes[i].weight == used[i].weight;
  static uint8_t wrapped[MAX_PLANES][LCD_BLOCK_BYTES];
  const uint8_t* blocks[MAX_PLANES];
  for (int i = 0; i < count; ++i) blocks[i] = lcd_block(planes[i].offset, wrapped[i]);

  for (int r = 0; r < LCD_HEIGHT; ++r) {
    int first = r * LCD_ROW_BYTES;
    bool changed = !same;
    for (int i = 0; i < count; ++i) {
      if (same && std::memcmp(kept[i] + first, blocks[i] + first, LCD_ROW_BYTES) == 0) continue;
      std::memcpy(kept[i] + first, blocks[i] + first, LCD_ROW_BYTES);
      changed = true;
    }
    if (!changed) continue;
    uint8_t row[LCD_WIDTH];
    for (int k = 0; k < LCD_ROW_BYTES; ++k) {
      uint64_t sum = 0;
      for (int i = 0; i < count; ++i) sum += lcd_expansion[blocks[i][first + k]] * planes[i].weight;
      uint8_t eight[8];
      std::memcpy(eight, &sum, 8);
      for (int b = 0; b < 8; ++b) row[8 * k + b] = share[eight[b]];
    }
    store_row(r, row);
  }
  std::memcpy(used, planes, sizeof(Plane) * static_cast<size_t>(count));
  used_count = count;
  used_period = period;
  shades_from_period = true;
}

}  // namespace

void shade_snapshots(const uint8_t* counts) {
  for (int r = 0; r < LCD_HEIGHT; ++r) {
    uint8_t row[LCD_WIDTH];
    for (int x = 0; x < LCD_WIDTH; ++x) row[x] = static_cast<uint8_t>(counts[r * LCD_WIDTH + x] * 85);
    store_row(r, row);
  }
  shades_from_period = false;
}

void reset_lcd_grey() {
  run_total = 0;
  lcd_clock = 0;
  shades_from_period = false;
  std::memset(LcdShades, 0, sizeof LcdShades);
  std::memset(LcdShadeRowsChanged, 1, sizeof LcdShadeRowsChanged);
}

void note_lcd_address(uint32_t offset) {
  uint32_t now = lcd_clock + static_cast<uint32_t>(tick_count);
  if (run_total > 0) {
    Run& last = run_at(run_total - 1);
    if (last.offset == offset) return;
    // Shown for no time (the first byte of a word write to the ports): it
    // never was a picture.
    if (last.start == now) {
      if (run_total > 1 && run_at(run_total - 2).offset == offset)
        --run_total;
      else
        last.offset = offset;
      return;
    }
  }
  run_at(run_total++) = {offset, now};
}

void advance_lcd_clock() { lcd_clock += 16; }

GreyImage compose_grey() {
  Plane planes[MAX_PLANES];
  int count = 0;
  uint32_t period = 0;
  if (find_period(lcd_clock, planes, &count, &period)) {
    shade_period(planes, count, period);
    return GreyImage::Period;
  }
  if (period_holds(lcd_clock)) {
    std::memcpy(planes, used, sizeof planes);
    shade_period(planes, used_count, used_period);
    return GreyImage::Period;
  }
  if (run_total == 0 || run_at(run_total - 1).start + BLEND_TICKS < lcd_clock) return GreyImage::Still;
  return GreyImage::Snapshots;
}
