#include "machine/lcd.h"

#include <cstring>

#include "machine/memory.h"

alignas(8) uint8_t LcdPixels[LCD_WIDTH * LCD_HEIGHT];
uint8_t LcdRowsChanged[LCD_HEIGHT];

namespace {

constexpr int BLEND_FRAMES = 2;
constexpr int LCD_ROW_BYTES = LCD_WIDTH / 8;

// The snapshots are compared and summed in words of the host's own width.
using LcdWord = uintptr_t;
constexpr int WORD_BYTES = sizeof(LcdWord);
constexpr int BLOCK_WORDS = LCD_BLOCK_BYTES / WORD_BYTES;
static_assert(LCD_BLOCK_BYTES % WORD_BYTES == 0 && WORD_BYTES <= LCD_ROW_BYTES);
constexpr int PIXEL_WORDS = 8 / WORD_BYTES;  // of the eight pixels of one LCD byte

// Entry b: eight pixel bytes, byte i holding bit 7 - i of b, so that one
// LCD byte becomes eight pixels in a word load and store or two.
LcdWord expansion[256][PIXEL_WORDS];

uint32_t lcd_offset;  // of the block from the start of RAM
int blend_count;

// The blocks of the last complete blend, one per place in it, and the rows
// in which this blend's snapshots differ from them so far. Only those rows
// of LcdPixels are summed again; an unchanged display costs a comparison.
LcdWord blended[BLEND_FRAMES + 1][BLOCK_WORDS];
bool blended_valid = false;
uint8_t blend_rows_changed[LCD_HEIGHT];

// Most snapshots equal the last one at their place: the differences are
// gathered over the whole block without a branch, which the compiler may
// also do several words at once. Where the calculator's display address
// leaves the block aligned, the words are plain loads.
template <bool Aligned>
bool block_differs(const uint8_t* block, const LcdWord* kept) {
  if constexpr (Aligned) block = static_cast<const uint8_t*>(__builtin_assume_aligned(block, WORD_BYTES));
  LcdWord differences = 0;
  for (int k = 0; k < BLOCK_WORDS; ++k) {
    LcdWord now;
    std::memcpy(&now, block + k * WORD_BYTES, WORD_BYTES);
    differences |= now ^ kept[k];
  }
  return differences != 0;
}

void take_snapshot() {
  if (!ram_buffer || ram_size == 0) return;
  uint8_t wrapped[LCD_BLOCK_BYTES];
  const uint8_t* block = ram_buffer + lcd_offset;
  if (lcd_offset + LCD_BLOCK_BYTES > ram_size) {
    for (uint32_t k = 0; k < LCD_BLOCK_BYTES; ++k) wrapped[k] = ram_buffer[(lcd_offset + k) % ram_size];
    block = wrapped;
  }
  LcdWord* kept = blended[blend_count];
  if (!blended_valid) {
    std::memcpy(kept, block, LCD_BLOCK_BYTES);
    std::memset(blend_rows_changed, 1, sizeof blend_rows_changed);
    return;
  }
  if (reinterpret_cast<uintptr_t>(block) % WORD_BYTES == 0 ? !block_differs<true>(block, kept)
                                                             : !block_differs<false>(block, kept))
    return;
  // A word that changed marks the rows it lies in (one, or two where it
  // crosses a row's end).
  for (int k = 0; k < BLOCK_WORDS; ++k) {
    LcdWord now;
    std::memcpy(&now, block + k * WORD_BYTES, WORD_BYTES);
    if (now == kept[k]) continue;
    kept[k] = now;
    blend_rows_changed[k * WORD_BYTES / LCD_ROW_BYTES] = 1;
    blend_rows_changed[(k * WORD_BYTES + WORD_BYTES - 1) / LCD_ROW_BYTES] = 1;
  }
}

// At the end of a blend: the rows whose snapshots changed are summed anew.
// Values stay at most 3, so the byte-wise sums in a word never carry.
void sum_changed_rows() {
  const uint8_t* frames[BLEND_FRAMES + 1];
  for (int f = 0; f <= BLEND_FRAMES; ++f) frames[f] = reinterpret_cast<const uint8_t*>(blended[f]);
  for (int r = 0; r < LCD_HEIGHT; ++r) {
    if (!blend_rows_changed[r]) continue;
    blend_rows_changed[r] = 0;
    LcdRowsChanged[r] = 1;
    uint8_t* out = LcdPixels + r * LCD_WIDTH;
    for (int k = r * LCD_ROW_BYTES; k < (r + 1) * LCD_ROW_BYTES; ++k, out += 8) {
      for (int w = 0; w < PIXEL_WORDS; ++w) {
        LcdWord sum = expansion[frames[0][k]][w];
        for (int f = 1; f <= BLEND_FRAMES; ++f) sum += expansion[frames[f][k]][w];
        std::memcpy(out + w * WORD_BYTES, &sum, WORD_BYTES);
      }
    }
  }
  blended_valid = true;
}

}  // namespace

void setup_lcd() {
  for (int b = 0; b < 256; ++b) {
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = (b >> (7 - i)) & 1;
    std::memcpy(expansion[b], bytes, 8);
  }
  std::memset(LcdPixels, 0, sizeof LcdPixels);
  std::memset(LcdRowsChanged, 1, sizeof LcdRowsChanged);
  blended_valid = false;
  blend_count = 0;
}

void set_lcd_source(uint8_t* source) {
  if (!ram_buffer || ram_size == 0) {
    lcd_offset = 0;
    return;
  }
  uintptr_t distance = reinterpret_cast<uintptr_t>(source) - reinterpret_cast<uintptr_t>(ram_buffer);
  lcd_offset = static_cast<uint32_t>(distance % ram_size);
}

bool lcd_refresh() {
  take_snapshot();
  if (blend_count++ < BLEND_FRAMES) return false;
  sum_changed_rows();
  blend_count = 0;
  return true;
}
