/* The grey test card (2ND+F1): four bands of the levels 0-3 over the upper
   half, eight of the levels 0-7 over the lower, made the way games make
   grey: four pictures that the level-1 interrupt shows 3, 4, 6 and 8 times
   in every 21, so that a band lit in some of them is lit that share of the
   time: k/3 or k/7. Any key ends it. */
#include "system.h"

#define CARD_PLANES 4
#define CARD_CYCLE 21
#define HALF (LCD_HEIGHT / 2)

volatile uint8_t grey_card_on;

static uint8_t planes[CARD_PLANES][LCD_HEIGHT * LCD_STRIDE] __attribute__((aligned(8)));
static uint16_t plane_units[CARD_PLANES];
static uint8_t step;

/* The pictures a band is lit in, bit i for picture i (3, 4, 6, 8 of 21):
   level k of four is 7k of 21, level k of eight 3k. */
static const uint8_t four_levels[4] = {0x0, 0x3, 0xC, 0xF};
static const uint8_t eight_levels[8] = {0x0, 0x1, 0x4, 0x5, 0xA, 0xB, 0xE, 0xF};
static const uint8_t cycle[CARD_CYCLE] = {0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

/* One row of a picture: `bands` bands across the width, each `width`
   pixels, lit where the band's level is lit in picture `plane`. */
static void band_row(uint8_t *row, const uint8_t *levels, int width, int plane)
{
    int x, band = 0, left = width;
    for (x = 0; x < LCD_STRIDE; x++)
        row[x] = 0;
    for (x = 0; x < LCD_WIDTH; x++) {
        if ((levels[band] >> plane) & 1)
            row[x >> 3] |= (uint8_t)(0x80 >> (x & 7));
        if (--left == 0) {
            band++;
            left = width;
        }
    }
}

void grey_card_show(void)
{
    int i, y, k;
    for (i = 0; i < CARD_PLANES; i++) {
        uint8_t *p = planes[i];
        band_row(p, four_levels, LCD_WIDTH / 4, i);
        band_row(p + HALF * LCD_STRIDE, eight_levels, LCD_WIDTH / 8, i);
        for (y = 1; y < HALF; y++)
            for (k = 0; k < LCD_STRIDE; k++) {
                p[y * LCD_STRIDE + k] = p[k];
                p[(HALF + y) * LCD_STRIDE + k] = p[HALF * LCD_STRIDE + k];
            }
        plane_units[i] = (uint16_t)((uint32_t)p >> 3);
    }
    step = 0;
    *(volatile uint16_t *)&PORT(PORT_LCD_HIGH) = plane_units[cycle[0]];
    grey_card_on = 1;
}

void grey_card_flip(void)
{
    if (++step == CARD_CYCLE)
        step = 0;
    /* one word write moves the whole address, as games do */
    *(volatile uint16_t *)&PORT(PORT_LCD_HIGH) = plane_units[cycle[step]];
}

void grey_card_end(void)
{
    grey_card_on = 0;
    screen_init();
}
