/* The keyboard: the level-1 interrupt scans the ten matrix rows, debounces
   them (a change counts once two scans in a row agree), turns new presses
   into key events with the modifiers of the moment, and repeats a held key.
   SHIFT, 2ND and DIAMOND act while held, or for the next key when pressed
   and released alone. */
#include "system.h"

#define QUEUE_SIZE 32
#define REPEAT_DELAY 175 /* scans before a held key repeats (~0.44 s) */
#define REPEAT_RATE 37   /* scans between repeats (~0.09 s) */
#define NO_KEY 0xFF

volatile uint32_t scan_count;

static struct key_event queue[QUEUE_SIZE];
static volatile uint8_t queue_head, queue_tail;

static uint8_t last_raw[10], stable[10];
static uint8_t mods_held, mods_alone, mods_latched;
static uint8_t repeat_key = NO_KEY, repeat_mods;
static uint16_t repeat_wait;
volatile uint8_t keys_active, on_down;
static volatile uint8_t on_pending;
static uint32_t on_pending_scan;

static void push(uint8_t key, uint8_t mods)
{
    uint8_t next = (uint8_t)((queue_head + 1) % QUEUE_SIZE);
    note_work();
    if (next == queue_tail)
        return; /* full: the user is far ahead of us, drop the key */
    queue[queue_head].key = key;
    queue[queue_head].mods = mods;
    queue_head = next;
}

int keyboard_next(struct key_event *event)
{
    if (queue_tail == queue_head)
        return 0;
    *event = queue[queue_tail];
    queue_tail = (uint8_t)((queue_tail + 1) % QUEUE_SIZE);
    return 1;
}

uint8_t keyboard_modifiers(void)
{
    return mods_held | mods_latched;
}

static uint8_t modifier_bit(uint8_t key)
{
    switch (key) {
    case 5: return MOD_SHIFT;
    case 6: return MOD_DIAMOND;
    case 7: return MOD_2ND;
    default: return 0;
    }
}

/* ENTER, = and CLEAR act once per press; so do the ON key and HAND. */
static int repeats(uint8_t key)
{
    return key != 78 && key != 49 && key != 63 && key != 58 && key != 4 && key != KEY_ON;
}

static void key_pressed(uint8_t key)
{
    uint8_t m = modifier_bit(key);
    if (m) {
        note_work(); /* the status line shows the modifiers */
        mods_held |= m;
        mods_alone |= m;
        return;
    }
    mods_alone = 0;
    repeat_mods = mods_held | mods_latched;
    mods_latched = 0;
    push(key, repeat_mods);
    repeat_key = repeats(key) ? key : NO_KEY;
    repeat_wait = REPEAT_DELAY;
}

static void key_released(uint8_t key)
{
    uint8_t m = modifier_bit(key);
    if (m) {
        note_work();
        mods_held &= (uint8_t)~m;
        if (mods_alone & m)
            mods_latched ^= m;
        mods_alone &= (uint8_t)~m;
        return;
    }
    if (key == repeat_key)
        repeat_key = NO_KEY;
}

static uint8_t read_rows(uint16_t selected)
{
    uint16_t mask = (uint16_t)~selected;
    PORT(PORT_ROWS_HIGH) = (uint8_t)(mask >> 8);
    PORT(PORT_ROWS_LOW) = (uint8_t)mask;
    return (uint8_t)~PORT(PORT_COLUMNS);
}

void keyboard_init(void)
{
    PORT(PORT_ROWS_HIGH) = 0xFF;
    PORT(PORT_ROWS_LOW) = 0xFF;
}

/* Level 6 only notes the press: the level-1 scan owns the queue, and
   turns it into an event a few scans later, once a modifier pressed with
   it (2ND for OFF) has passed the debouncing. */
void keyboard_on_interrupt(void)
{
    if (!on_down && PORT(PORT_ON_KEY) == 0) {
        on_down = 1;
        on_pending_scan = scan_count;
        on_pending = 1;
    }
}

void on_irq1(void)
{
    int row;
    uint8_t any = 0;

    /* A timer request on a tick that also brings level 1 is replaced by
       it; the count then reads the reload value, so keep the time here. */
    if (PORT(PORT_TIMER) == TIMER_RELOAD)
        clock_tick();

    if (on_pending && scan_count - on_pending_scan >= 3) {
        on_pending = 0;
        key_pressed(KEY_ON);
    }
    if (on_down && !on_pending && (PORT(PORT_ON_KEY) & 2))
        on_down = 0;

    for (row = 0; row < 10; row++)
        any |= last_raw[row] | stable[row];
    if (!any && read_rows(0x3FF) == 0)
        return; /* nothing down, nothing changing */

    any = 0;
    for (row = 0; row < 10; row++) {
        uint8_t raw = read_rows((uint16_t)(1u << row));
        uint8_t now = raw == last_raw[row] ? raw : stable[row];
        uint8_t changed = now ^ stable[row];
        last_raw[row] = raw;
        if (changed) {
            int col;
            for (col = 0; col < 8; col++) {
                uint8_t bit = (uint8_t)(0x80 >> col);
                if (changed & bit) {
                    uint8_t key = (uint8_t)(row * 8 + col);
                    if (now & bit)
                        key_pressed(key);
                    else
                        key_released(key);
                }
            }
            stable[row] = now;
        }
        any |= raw | now;
    }
    keys_active = any;
    PORT(PORT_ROWS_HIGH) = 0xFF;
    PORT(PORT_ROWS_LOW) = 0xFF;

    if (repeat_key != NO_KEY && --repeat_wait == 0) {
        push(repeat_key, repeat_mods);
        repeat_wait = REPEAT_RATE;
    }
}
