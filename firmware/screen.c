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

/* Rows are 30 bytes, so a range of rows is a whole number of 16-bit words,
   starting at a long word in the even rows and between two in the odd
   ones; both buffers are long-aligned, so a row lies alike in each. The
   rows are moved as long words: the status and entry lines are redrawn
   every second or half second, even when nothing else happens. */
static void move_rows(uint16_t *d, const uint16_t *s, int y0, int y1)
{
    int n = (y1 - y0 + 1) * (LCD_STRIDE / 2);
    uint32_t *dl;
    const uint32_t *sl;
    uint16_t longs;
    if (n <= 0)
        return;
    if ((uintptr_t)d & 2) {
        *d++ = s ? *s++ : 0;
        n--;
    }
    dl = (uint32_t *)d;
    sl = (const uint32_t *)s;
    longs = (uint16_t)(n >> 1);
    if (sl)
        while (longs--)
            *dl++ = *sl++;
    else
        while (longs--)
            *dl++ = 0;
    if (n & 1)
        *(uint16_t *)dl = sl ? *(const uint16_t *)sl : 0;
}

void screen_clear_rows(int y0, int y1)
{
    move_rows((uint16_t *)row_at(y0), 0, y0, y1);
}

static void draw_char(int x, int y, uint8_t c)
{
    const uint8_t *g;
    uint8_t *row;
    int shift, wide, i;
    if (c == CH_NEG)
        g = glyph_neg;
    else if (c >= 32 && c <= 126)
        g = font_5x8[c - 32];
    else
        g = font_5x8['?' - 32];
    if (x < 0 || x > LCD_WIDTH - 5 || y < 0 || y > LCD_HEIGHT - 8)
        return;
    /* Each glyph row is 5 bits wide and may reach into the next byte. */
    row = row_at(y) + (x >> 3);
    shift = 11 - (x & 7);
    wide = (x >> 3) + 1 < LCD_STRIDE;
    for (i = 0; i < 8; i++, row += LCD_STRIDE) {
        uint16_t w = (uint16_t)(g[i] << shift);
        row[0] |= (uint8_t)(w >> 8);
        if (wide)
            row[1] |= (uint8_t)w;
    }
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

/* Sets or inverts pixels x0..x1 of row y, a byte at a time. */
static void span(int x0, int x1, int y, int invert)
{
    uint8_t *p, *last;
    uint8_t first, end;
    if (x1 < x0)
        return;
    p = row_at(y) + (x0 >> 3);
    last = row_at(y) + (x1 >> 3);
    first = (uint8_t)(0xFF >> (x0 & 7));
    end = (uint8_t)(0xFF << (7 - (x1 & 7)));
    if (p == last)
        first &= end;
    if (invert)
        *p ^= first;
    else
        *p |= first;
    if (p == last)
        return;
    if (invert) {
        while (++p < last)
            *p ^= 0xFF;
        *p ^= end;
    } else {
        while (++p < last)
            *p = 0xFF;
        *p |= end;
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
    move_rows((uint16_t *)(lcd_ram + y0 * LCD_STRIDE), (const uint16_t *)row_at(y0), y0, y1);
}

void screen_blank(void)
{
    uint32_t *d = (uint32_t *)lcd_ram;
    int i;
    for (i = 0; i < LCD_HEIGHT * LCD_STRIDE / 4; i++)
        d[i] = 0;
}
