/* The machine as the firmware sees it, and what its parts share. */
#ifndef POCKET92_SYSTEM_H
#define POCKET92_SYSTEM_H

#include "firmware.h"

/* The 32 byte-wide I/O ports. */
#define PORT(n) (*(volatile uint8_t *)(0x600000 + (n)))
#define PORT_LINK_CONTROL 0x0C
#define PORT_LINK_STATUS 0x0D
#define PORT_LINK_DATA 0x0F
#define PORT_LCD_HIGH 0x10
#define PORT_LCD_LOW 0x11
#define PORT_TIMER 0x17
#define PORT_ROWS_HIGH 0x18
#define PORT_ROWS_LOW 0x19
#define PORT_ON_KEY 0x1A
#define PORT_COLUMNS 0x1B

#define LINK_BYTE_WAITING 0x20 /* bit of the link status port */

/* The timer reload value: the count runs 57..255, 0, so level 5 comes every
   200 hardware ticks, eight times a second at the calculator's 1600 ticks
   (the longest period, 256 ticks, is no whole fraction of a second). The
   keyboard entry in crt0.S compares the count with it too. */
#define TIMER_RELOAD 57

/* ---- keyboard.c: the matrix scan of the level-1 interrupt ---- */

/* A key is named by its matrix position, row * 8 + column. */
#define KEY_DOWN 0
#define KEY_RIGHT 1
#define KEY_UP 2
#define KEY_LEFT 3
#define KEY_ON 80 /* not in the matrix; its own port and level 6 */

#define MOD_SHIFT 1
#define MOD_DIAMOND 2
#define MOD_2ND 4

/* Aligned: gcc copies two-byte structures with one word move, which the
   68000 cannot do at an odd address. */
struct key_event {
    uint8_t key;
    uint8_t mods;
} __attribute__((aligned(2)));

void keyboard_init(void);
/* Takes the next key event; 0 when there is none. */
int keyboard_next(struct key_event *event);
/* The modifiers held or latched for the next key. */
uint8_t keyboard_modifiers(void);
/* Called from level 6 while the ON key is down. */
void keyboard_on_interrupt(void);

/* Level-1 interrupts since start, 400 a second at the calculator's speed;
   counted by the interrupt's entry in crt0.S. */
extern volatile uint32_t scan_count;
/* Non-zero while a key is down or changing in the matrix, or the ON key is
   down: the entry in crt0.S skips the scan while both are zero and no key
   is pressed. */
extern volatile uint8_t keys_active, on_down;

/* ---- clock (main.c): eighths of a second counted by the timer ---- */
extern volatile uint32_t clock_eighths;
void clock_tick(void);

/* ---- screen.c: drawing into a back buffer shown on the LCD ---- */
#define LCD_WIDTH 240
#define LCD_HEIGHT 128
#define LCD_STRIDE 30

void screen_init(void);
void screen_clear_rows(int y0, int y1);
void screen_text(int x, int y, const char *text);
void screen_text_n(int x, int y, const char *text, int n);
void screen_hline(int x0, int x1, int y);
void screen_vline(int x, int y0, int y1);
void screen_invert(int x0, int y0, int x1, int y1);
void screen_frame(int x0, int y0, int x1, int y1);
/* Copies rows y0..y1 of the back buffer to the LCD. */
void screen_show_rows(int y0, int y1);
void screen_blank(void);

/* ---- grey_card.c: the grey test card ---- */
/* Non-zero while the card is shown: the level-1 entry in crt0.S then calls
   grey_card_flip first. */
extern volatile uint8_t grey_card_on;
void grey_card_show(void);
void grey_card_flip(void);
/* Back to the calculator's own LCD buffer. */
void grey_card_end(void);

/* ---- link.c: text out, variables in ---- */
void link_init(void);
/* Queues a line of text for the link; sent when the link is free. */
void link_queue_text(const char *text);
/* Reads bytes that wait without a pending interrupt. */
void link_service(void);
/* Sends what is queued, unless a transfer is coming in. */
void link_flush(void);
/* A finished or failed transfer, for the history; 0 when there is none. */
int link_next_message(char *line1, char *line2);
/* Non-zero while a variable is being received. */
int link_busy(void);
/* Called four times a second, for the transfer timeout. */
void link_clock(void);

/* Set by whatever gives the main loop something to do (a key event, a
   modifier change, a clock eighth, link bytes or messages, text that could
   not go out yet); the loop sleeps in wait_for_work until it is set. Each
   pass of the loop looks at everything, so a pass where nothing changed
   would do nothing. */
extern volatile uint8_t main_work;

static inline void note_work(void)
{
    main_work = 1;
}

/* Sleeps until main_work is set or a link byte waits, and clears it. */
void wait_for_work(void);

/* Masks every interrupt level for a few instructions; returns the old
   status register for irq_restore. */
static inline uint16_t irq_off(void)
{
    uint16_t sr;
    __asm__ volatile("move.w %%sr,%0\n\tori.w #0x0700,%%sr" : "=d"(sr) : : "memory");
    return sr;
}

static inline void irq_restore(uint16_t sr)
{
    __asm__ volatile("move.w %0,%%sr" : : "d"(sr) : "memory");
}

#endif
