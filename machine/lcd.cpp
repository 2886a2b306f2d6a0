#include "machine/lcd.h"

#include <cstring>

#include "cpu/state.h"
#include "machine/lcd_grey.h"
#include "machine/memory.h"

alignas(8) uint8_t LcdPixels[LCD_WIDTH * LCD_HEIGHT];
uint8_t LcdRowsChanged[LCD_HEIGHT];
uint64_t lcd_expansion[256];
bool lcd_grey_levels = true;
bool lcd_grey_image;

namespace {

constexpr int BLEND_FRAMES = 2;
constexpr int LCD_ROW_BYTES = LCD_WIDTH / 8;

// The snapshots are compared and summed in words of the host's own width.
using LcdWord = uintptr_t;
constexpr int WORD_BYTES = sizeof(LcdWord);
constexpr int BLOCK_WORDS = LCD_BLOCK_BYTES / WORD_BYTES;
static_assert(LCD_BLOCK_BYTES % WORD_BYTES == 0 && WORD_BYTES <= LCD_ROW_BYTES);
constexpr int PIXEL_WORDS = 8 / WORD_BYTES;  // of the eight pixels of one LCD byte

uint32_t lcd_offset;  // of the block from the start of RAM
int blend_count;

// The blocks of the last complete blend, one per place in it, and the words
// and rows in which this blend's snapshots differ from them so far. Only
// the bytes of those words in LcdPixels are summed again; an unchanged
// display costs a comparison.
LcdWord blended[BLEND_FRAMES + 1][BLOCK_WORDS];
bool blended_valid = false;
uint8_t blend_words_changed[BLOCK_WORDS];
alignas(LcdWord) uint8_t blend_rows_changed[LCD_HEIGHT];
bool blend_changed;  // some row of blend_rows_changed is marked

// While the processor sleeps through the snapshots, the block is guarded
// against unnoticed writes (guard_ram_block). Per place f: blended[f] equals
// the block but for the grains marked in dirty[f], which take in all that
// was written since the snapshot at that place; the snapshot compares only
// those (none at all when no bit is set). The guard sends the processor's
// accesses at and above the block through the calls, which on the console
// cost about as much as a comparison after some 60 of them. Each snapshot
// gives the guard that many calls, and a quiet stretch saves them up for a
// busy moment (a redraw); a guard that spends them all ends itself and is
// left off for a while.
constexpr int BLOCK_GRAINS = LCD_BLOCK_BYTES / RAM_GUARD_GRAIN;
static_assert(LCD_BLOCK_BYTES % RAM_GUARD_GRAIN == 0 && BLOCK_GRAINS <= RAM_GUARD_GRAINS);
uint8_t dirty[BLEND_FRAMES + 1][BLOCK_GRAINS];
bool place_dirty[BLEND_FRAMES + 1];  // some grain of dirty[f] is marked
bool guarding;  // the guard was on after the last snapshot
constexpr uint32_t GUARD_CALLS_PER_SNAPSHOT = 64;
constexpr uint32_t GUARD_CALLS_SAVED = 16 * GUARD_CALLS_PER_SNAPSHOT;
constexpr int GUARD_REST_SNAPSHOTS = 64;
int guard_rest;

// Most snapshots equal the last one at their place: the differences are
// gathered over the whole block without a branch. Where the calculator's
// display address leaves the block aligned, the words are plain loads.
template <bool Aligned>
bool block_differs(const uint8_t* block, const LcdWord* kept) {
  if constexpr (Aligned) block = static_cast<const uint8_t*>(__builtin_assume_aligned(block, WORD_BYTES));
  LcdWord differences = 0;
#pragma GCC unroll 16
  for (int k = 0; k < BLOCK_WORDS; ++k) {
    LcdWord now;
    std::memcpy(&now, block + k * WORD_BYTES, WORD_BYTES);
    differences |= now ^ kept[k];
  }
  return differences != 0;
}

// A block that differs: the same test on runs of words finds the few that
// changed, and a word that changed marks the rows it lies in (one, or two
// where it crosses a row's end).
constexpr int RUN_WORDS = 16;
static_assert(BLOCK_WORDS % RUN_WORDS == 0);

constexpr uint32_t RUN_BYTES = RUN_WORDS * WORD_BYTES;
constexpr int RUN_GRAINS = static_cast<int>(RUN_BYTES / RAM_GUARD_GRAIN);
static_assert(RUN_BYTES % RAM_GUARD_GRAIN == 0);

// Only the runs with a grain marked in `grains` are looked at (all of them
// without it).
template <bool Aligned>
void keep_changes(const uint8_t* block, LcdWord* kept, const uint8_t* grains = nullptr) {
  if constexpr (Aligned) block = static_cast<const uint8_t*>(__builtin_assume_aligned(block, WORD_BYTES));
  for (int run = 0; run < BLOCK_WORDS; run += RUN_WORDS) {
    if (grains) {
      uint8_t marked = 0;
      for (int g = 0; g < RUN_GRAINS; ++g) marked |= grains[run / RUN_WORDS * RUN_GRAINS + g];
      if (!marked) continue;
    }
    LcdWord differences = 0;
    for (int k = run; k < run + RUN_WORDS; ++k) {
      LcdWord now;
      std::memcpy(&now, block + k * WORD_BYTES, WORD_BYTES);
      differences |= now ^ kept[k];
    }
    if (differences == 0) continue;
    blend_changed = true;
    for (int k = run; k < run + RUN_WORDS; ++k) {
      LcdWord now;
      std::memcpy(&now, block + k * WORD_BYTES, WORD_BYTES);
      if (now == kept[k]) continue;
      kept[k] = now;
      blend_words_changed[k] = 1;
      blend_rows_changed[k * WORD_BYTES / LCD_ROW_BYTES] = 1;
      blend_rows_changed[(k * WORD_BYTES + WORD_BYTES - 1) / LCD_ROW_BYTES] = 1;
    }
  }
}

// The block against the kept copy where `grains` says it may differ (all
// of it without): the whole block with the branch-free test first, a part
// by the runs that hold it.
void compare_snapshot(const uint8_t* block, LcdWord* kept, const uint8_t* grains) {
  if (!blended_valid) {
    std::memcpy(kept, block, LCD_BLOCK_BYTES);
    std::memset(blend_words_changed, 1, sizeof blend_words_changed);
    std::memset(blend_rows_changed, 1, sizeof blend_rows_changed);
    blend_changed = true;
    return;
  }
  bool aligned = reinterpret_cast<uintptr_t>(block) % WORD_BYTES == 0;
  if (!grains) {
    if (aligned) {
      if (block_differs<true>(block, kept)) keep_changes<true>(block, kept);
    } else if (block_differs<false>(block, kept)) {
      keep_changes<false>(block, kept);
    }
  } else if (aligned) {
    keep_changes<true>(block, kept, grains);
  } else {
    keep_changes<false>(block, kept, grains);
  }
}

bool all_dirty;  // every grain of every place is marked

void all_places_dirty() {
  if (all_dirty) return;
  std::memset(dirty, 1, sizeof dirty);
  for (bool& d : place_dirty) d = true;
  all_dirty = true;
}

// Guarded from a snapshot at which the processor is stopped on, while the
// block lies whole in RAM and stands still (a moving one, for grey levels,
// would end each guard soon after it began); a guard that ended by itself
// rests first. A processor at work keeps the guard while it pays.
void update_guard() {
  bool wanted = (SpecialFlags & SF_STOPPED) && !lcd_grey_image && lcd_offset + LCD_BLOCK_BYTES <= ram_size;
  if (!wanted) {
    end_ram_guard();
    return;
  }
  if (guard_rest > 0) {
    --guard_rest;
    return;
  }
  guard_ram_block(lcd_offset, LCD_BLOCK_BYTES, GUARD_CALLS_PER_SNAPSHOT, GUARD_CALLS_SAVED);
}

void take_snapshot() {
  if (!ram_buffer || ram_size == 0) return;
  if (!ram_guarded()) {
    // A guard that was on and is off now ran out of calls (the others that
    // end it clear `guarding`): it rests before the next.
    if (guarding) guard_rest = GUARD_REST_SNAPSHOTS;
    all_places_dirty();
  } else if (ram_guard_any_written) {
    for (int f = 0; f <= BLEND_FRAMES; ++f) {
      for (int g = 0; g < BLOCK_GRAINS; ++g) dirty[f][g] |= ram_guard_written[g];
      place_dirty[f] = true;
    }
  }
  if (ram_guard_any_written) {
    std::memset(ram_guard_written, 0, sizeof ram_guard_written);
    ram_guard_any_written = false;
  }
  int place = blend_count;
  if (place_dirty[place]) {
    uint8_t wrapped[LCD_BLOCK_BYTES];
    bool whole = true;
    for (int g = 0; g < BLOCK_GRAINS; ++g) whole = whole && dirty[place][g];
    compare_snapshot(lcd_block(lcd_offset, wrapped), blended[place], whole ? nullptr : dirty[place]);
  }
  update_guard();
  guarding = ram_guarded();
  if (guarding && place_dirty[place]) {
    std::memset(dirty[place], 0, sizeof dirty[place]);
    place_dirty[place] = false;
    all_dirty = false;
  }
}

// Part w of the eight pixel bytes of LCD byte b.
inline LcdWord expansion_word(uint8_t b, int w) {
  LcdWord v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&lcd_expansion[b]) + w * WORD_BYTES, WORD_BYTES);
  return v;
}

// Per LCD byte: the pixels lit in some snapshot of the last blend summed,
// which is all that a two-tone picture shows of it.
uint8_t blended_lit[LCD_BLOCK_BYTES];

// At the end of a blend: the bytes whose words changed in a snapshot are
// summed anew, row by row. Values stay at most 3, so the byte-wise sums in a
// word never carry. A row is marked for the display only when its lit
// pixels changed: a pixel that goes from one snapshot to all three looks the
// same in two tones.
void sum_changed_rows() {
  blended_valid = true;
  if (!blend_changed) return;
  blend_changed = false;
  const uint8_t* frames[BLEND_FRAMES + 1];
  for (int f = 0; f <= BLEND_FRAMES; ++f) frames[f] = reinterpret_cast<const uint8_t*>(blended[f]);
  static_assert(LCD_HEIGHT % WORD_BYTES == 0);
  for (int r = 0; r < LCD_HEIGHT; ++r) {
    // A host word of row marks at a time where none is set.
    if (r % WORD_BYTES == 0) {
      LcdWord marks;
      std::memcpy(&marks, blend_rows_changed + r, WORD_BYTES);
      if (!marks) {
        r += WORD_BYTES - 1;
        continue;
      }
    }
    if (!blend_rows_changed[r]) continue;
    blend_rows_changed[r] = 0;
    uint8_t lit_changed = 0;
    const int row_begin = r * LCD_ROW_BYTES, row_end = row_begin + LCD_ROW_BYTES;
    for (int word = row_begin / WORD_BYTES; word * WORD_BYTES < row_end; ++word) {
      if (!blend_words_changed[word]) continue;
      int begin = word * WORD_BYTES > row_begin ? word * WORD_BYTES : row_begin;
      int end = (word + 1) * WORD_BYTES < row_end ? (word + 1) * WORD_BYTES : row_end;
      uint8_t* out = LcdPixels + begin * 8;
      for (int k = begin; k < end; ++k, out += 8) {
        uint8_t lit = 0;
        for (int f = 0; f <= BLEND_FRAMES; ++f) lit |= frames[f][k];
        lit_changed |= lit ^ blended_lit[k];
        blended_lit[k] = lit;
        for (int w = 0; w < PIXEL_WORDS; ++w) {
          LcdWord sum = expansion_word(frames[0][k], w);
          for (int f = 1; f <= BLEND_FRAMES; ++f) sum += expansion_word(frames[f][k], w);
          std::memcpy(out + w * WORD_BYTES, &sum, WORD_BYTES);
        }
      }
    }
    if (lit_changed) LcdRowsChanged[r] = 1;
  }
  // Cleared after all rows: a word across a row's end serves both.
  std::memset(blend_words_changed, 0, sizeof blend_words_changed);
}

}  // namespace

void setup_lcd() {
  for (int b = 0; b < 256; ++b) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (b >> (7 - i)) & 1;
    std::memcpy(&lcd_expansion[b], bytes, 8);
  }
  reset_lcd_grey();
  lcd_grey_image = false;
  std::memset(LcdPixels, 0, sizeof LcdPixels);
  std::memset(LcdRowsChanged, 1, sizeof LcdRowsChanged);
  std::memset(blended_lit, 0, sizeof blended_lit);
  blended_valid = false;
  blend_count = 0;
  end_ram_guard();
  guarding = false;
  all_places_dirty();
  guard_rest = 0;
}

void set_lcd_source(uint8_t* source) {
  if (!ram_buffer || ram_size == 0) {
    lcd_offset = 0;
    return;
  }
  uintptr_t distance = reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(ram_buffer);
  lcd_offset = static_cast<uint32_t>(distance % ram_size);
  // The block moved, or RAM was filled anew: compared again from here.
  end_ram_guard();
  guarding = false;
  note_lcd_address(lcd_offset);
}

const uint8_t* lcd_block(uint32_t offset, uint8_t* wrapped) {
  if (offset + LCD_BLOCK_BYTES <= ram_size) return ram_buffer + offset;
  for (uint32_t k = 0; k < LCD_BLOCK_BYTES; ++k) wrapped[k] = ram_buffer[(offset + k) % ram_size];
  return wrapped;
}

bool lcd_refresh() {
  advance_lcd_clock();
  take_snapshot();
  if (blend_count++ < BLEND_FRAMES) return false;
  // A period's shades come from its pictures alone: the snapshots are summed
  // only for the images that need them, their changed rows kept till then.
  GreyImage grey = lcd_grey_levels ? compose_grey() : GreyImage::Still;
  if (grey != GreyImage::Period) sum_changed_rows();
  if (grey == GreyImage::Snapshots) shade_snapshots(LcdPixels);
  lcd_grey_image = grey != GreyImage::Still;
  blend_count = 0;
  return true;
}
