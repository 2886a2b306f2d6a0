/* Drawing: everything is drawn into a back buffer and copied to the LCD
   buffer in whole rows, so the display never shows a half-drawn line. The
   LCD shows 3840 bytes of RAM that the LCD address ports point at. */
#include "system.h"

extern const uint8_t font_5x8[95][8];

/* The LCD address ports count in units of 8 bytes. */
static uint8_t lcd_ram[LCD_HEIGHT * LCD_STRIDE] __attribute__((aligned(8)));
static uint8_t back[LCD_HEIGHT * LCD_STRIDE] __attribute__((aligned(4)));

/* The negation sign: a short minus raised above the middle. */
static const uint8_t glyph_neg[8] = {0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x00, 0x00};

void screen_init(void)
{
    uint32_t units = (uint32_t)lcd_ram >> 3;
    PORT(PORT_LCD_HIGH) = (uint8_t)(units >> 8);
    PORT(PORT_LCD_LOW) = (uint8_t)units;
}

static uint8_t *row_at(int y)
{
    return back + y * LCD_STRIDE;
}

/* Rows are 30 bytes, so a range of rows is a whole number of 16-bit words
   but not always of long words. */
void screen_clear_rows(int y0, int y1)
{
    uint16_t *p = (uint16_t *)row_at(y0);
    int n = (y1 - y0 + 1) * (LCD_STRIDE / 2);
    while (n-- > 0)
        *p++ = 0;
}

static void put_pixel_bits(int x, int y, uint8_t bits5)
{
    uint8_t *row = row_at(y);
    int shift = 11 - (x & 7);
    uint16_t w = (uint16_t)(bits5 << shift);
    int byte = x >> 3;
    row[byte] |= (uint8_t)(w >> 8);
    if (byte + 1 < LCD_STRIDE)
        row[byte + 1] |= (uint8_t)w;
}

static void draw_char(int x, int y, uint8_t c)
{
    const uint8_t *g;
    int i;
    if (c == CH_NEG)
        g = glyph_neg;
    else if (c >= 32 && c <= 126)
        g = font_5x8[c - 32];
    else
        g = font_5x8['?' - 32];
    if (x < 0 || x > LCD_WIDTH - 5 || y < 0 || y > LCD_HEIGHT - 8)
        return;
    for (i = 0; i < 8; i++)
        if (g[i])
            put_pixel_bits(x, y + i, g[i]);
}

void screen_text_n(int x, int y, const char *text, int n)
{
    while (n-- > 0 && *text) {
        draw_char(x, y, (uint8_t)*text++);
        x += 6;
    }
}

void screen_text(int x, int y, const char *text)
{
    screen_text_n(x, y, text, 0x7FFF);
}

static void span(int x0, int x1, int y, int invert)
{
    uint8_t *row = row_at(y);
    int x;
    for (x = x0; x <= x1; x++) {
        uint8_t bit = (uint8_t)(0x80 >> (x & 7));
        if (invert)
            row[x >> 3] ^= bit;
        else
            row[x >> 3] |= bit;
    }
}

void screen_hline(int x0, int x1, int y)
{
    span(x0, x1, y, 0);
}

void screen_vline(int x, int y0, int y1)
{
    int y;
    for (y = y0; y <= y1; y++)
        row_at(y)[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
}

void screen_invert(int x0, int y0, int x1, int y1)
{
    int y;
    for (y = y0; y <= y1; y++)
        span(x0, x1, y, 1);
}

void screen_frame(int x0, int y0, int x1, int y1)
{
    screen_hline(x0, x1, y0);
    screen_hline(x0, x1, y1);
    screen_vline(x0, y0, y1);
    screen_vline(x1, y0, y1);
}

void screen_show_rows(int y0, int y1)
{
    const uint16_t *s = (const uint16_t *)row_at(y0);
    uint16_t *d = (uint16_t *)(lcd_ram + y0 * LCD_STRIDE);
    int n = (y1 - y0 + 1) * (LCD_STRIDE / 2);
    while (n-- > 0)
        *d++ = *s++;
}

void screen_blank(void)
{
    uint32_t *d = (uint32_t *)lcd_ram;
    int i;
    for (i = 0; i < LCD_HEIGHT * LCD_STRIDE / 4; i++)
        d[i] = 0;
}
