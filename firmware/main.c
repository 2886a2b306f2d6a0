/* The calculator: a status line with the modifiers and a running clock, a
   history of evaluated lines that scrolls, the line being typed, and a
   keypad on the screen that the arrow keys move over and ENTER or SPACE
   types from, so that a few buttons are enough to use it. */
#include "system.h"

/* Runs the calculator's user interface from one endless loop: each pass takes key events and link
   messages, compares the clock and modifiers with what was last shown, serves the link, redraws
   and sleeps. Key handling edits the typed line and the history ring and marks the screen bands it
   touched in dirty; redraw later paints just those bands. The timer interrupt only counts an
   eighth of a second and wakes the loop. A fault bypasses all this and draws its own screen. */
#define LINE_MAX 38
#define COLUMNS 40
#define HISTORY 16
#define HISTORY_TOP 11
/* Ten text lines of 8 pixels from row 11 end at row 90, just above the rule at 92. Two lines make
   one entry, so five entries show at once. */
#define HISTORY_LINES 10
#define ENTRY_RULE 92
#define ENTRY_Y 94
/* Two rows of 12-pixel cells put the last border on row 103 + 24 = 127, the bottom row of the LCD. */
#define KEYPAD_TOP 103
#define KEYPAD_CELLS 20
#define CELL_WIDTH 24
#define CELL_HEIGHT 12
#define TIMING_RUNS 1000

/* Keys by matrix position */
#define K_SPACE 39
#define K_SLASH 47
#define K_ENTER2 49
#define K_F1 51
#define K_TIMES 56
#define K_CLEAR 58
#define K_EQUALS 63
#define K_ESCAPE 65
#define K_PLUS 67
#define K_BACKSPACE 71
#define K_NEGATE 72
#define K_ENTER1 78

/* One bit for each horizontal band of the screen, so that a band can be redrawn without the
   others. */
#define DIRTY_STATUS 1
#define DIRTY_HISTORY 2
#define DIRTY_ENTRY 4
#define DIRTY_KEYPAD 8
#define DIRTY_ALL 15

/* Keypad cell actions beyond the characters they type */
#define CELL_DELETE 1
/* Actions share one byte with characters, so their codes must stay clear of every character typed;
   0 is taken too, as typed_action returns it for no action. */
#define CELL_CLEAR 2
#define CELL_EVALUATE 3

static const char *const cell_labels[KEYPAD_CELLS] = {
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "+", "-", "*", "/", "(", ")", "(-)", "DEL", "CLR", "="
};
/* Matched to cell_labels by index: both tables must keep the same order. */
static const uint8_t cell_actions[KEYPAD_CELLS] = {
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
    '+', '-', '*', '/', '(', ')', CH_NEG, CELL_DELETE, CELL_CLEAR, CELL_EVALUATE
};

volatile uint32_t clock_eighths;

struct history_entry {
    char left[COLUMNS + 1];  /* the expression, or a message */
    char right[COLUMNS + 1]; /* the result, right-aligned on its own line */
};

/* A ring: history_first is the oldest entry and the newest is history_count - 1 places on, modulo
   HISTORY. history_back counts the entries scrolled off below the view, 0 showing the newest. */
static struct history_entry history[HISTORY];
static int history_first, history_count, history_back;

static char line[LINE_MAX + 1];
static int line_len;
/* The last line evaluated, failed ones included, kept for 2ND ENTER. */
static char last_line[LINE_MAX + 1];
static int last_len;
static int32_t answer;
static int has_answer;

/* cell counts 0..19 along the two rows of ten. keypad_active decides whether ENTER presses that
   cell or evaluates the line. */
static int cell, keypad_active;
static int display_off;
static uint8_t dirty;

static int text_len(const char *s)
{
    int n = 0;
    while (s[n])
        n++;
    return n;
}

/* Copies at most max characters and then adds the zero, so d needs max + 1 bytes. */
static void copy_text(char *d, const char *s, int max)
{
    while (*s && max-- > 0)
        *d++ = *s++;
    *d = 0;
}

/* Returns the slot for the newest entry, which the caller must fill on both sides, as a reused
   slot still holds old text. A full ring gives up its oldest entry: with first 15 and count 16,
   first becomes 0, count 15, and slot (0 + 15) % 16 = 15 is reused. The view also jumps back to
   the newest entry. */
static struct history_entry *history_add(void)
{
    struct history_entry *e;
    if (history_count == HISTORY) {
        history_first = (history_first + 1) % HISTORY;
        history_count--;
    }
    e = &history[(history_first + history_count) % HISTORY];
    history_count++;
    history_back = 0;
    dirty |= DIRTY_HISTORY;
    return e;
}

/* Keeps line zero-terminated and line_len at most LINE_MAX; a character typed into a full line is
   dropped. */
static void insert(char c)
{
    if (line_len < LINE_MAX) {
        line[line_len++] = c;
        line[line_len] = 0;
    }
    dirty |= DIRTY_ENTRY;
}

static void clear_line(void)
{
    line_len = 0;
    line[0] = 0;
    dirty |= DIRTY_ENTRY;
}

static void evaluate(void)
{
    struct history_entry *e;
    /* The longest text is 38 characters, '=', 40 more, a line feed and the zero: 81 bytes of the
       82. */
    char out[LINE_MAX + COLUMNS + 4];
    int32_t value;
    int result, i, n = 0;

    if (line_len == 0)
        return;
    result = eval_expression(line, line_len, &value);
    e = history_add();
    copy_text(e->left, line, LINE_MAX);
    if (result == EVAL_OK) {
        format_int(value, e->right);
        /* Set only on success, so a failing line leaves the earlier answer in place. */
        answer = value;
        has_answer = 1;
    } else {
        copy_text(e->right, eval_message(result), COLUMNS);
    }

    /* EXPRESSION=RESULT and a line feed, in plain ASCII */
    for (i = 0; i < line_len; i++)
        out[n++] = line[i] == (char)CH_NEG ? '-' : line[i];
    /* What follows is the text shown in the history, so a failing line sends its error message
       here. */
    out[n++] = '=';
    for (i = 0; e->right[i]; i++)
        out[n++] = e->right[i];
    out[n++] = '\n';
    out[n] = 0;
    link_queue_text(out);

    /* Must come before clear_line, which empties both the text and its length. */
    copy_text(last_line, line, LINE_MAX);
    last_len = line_len;
    clear_line();
}

/* Evaluates the line many times and shows how long the calculator took,
   in its own time. */
static void time_line(void)
{
    struct history_entry *e;
    char digits[12];
    int32_t value;
    uint32_t start, hundredths;
    int i, result = EVAL_OK;
    char *d;

    if (line_len == 0)
        return;
    /* Only the unsigned difference of two readings is used, so a wrap of the counter between them
       does no harm. */
    start = scan_count;
    for (i = 0; i < TIMING_RUNS; i++)
        result = eval_expression(line, line_len, &value);
    hundredths = (scan_count - start) >> 2; /* 400 scans a second */
    /* Added after the runs, so that drawing up the entry is not timed. The typed line stays for
       further editing. */
    e = history_add();
    copy_text(e->left, line, LINE_MAX);
    if (result != EVAL_OK) {
        copy_text(e->right, eval_message(result), COLUMNS);
        return;
    }
    /* d moves along the result as it is built: 4936 scans give 1234 hundredths and "1000 runs in
       12.34 s". */
    d = e->right;
    format_int(TIMING_RUNS, digits);
    copy_text(d, digits, 11);
    d += text_len(d);
    copy_text(d, " runs in ", 9);
    d += text_len(d);
    format_int((int32_t)(hundredths / 100), digits);
    copy_text(d, digits, 11);
    d += text_len(d);
    *d++ = '.';
    hundredths %= 100;
    *d++ = (char)('0' + hundredths / 10);
    *d++ = (char)('0' + hundredths % 10);
    /* Also writes the closing zero, which the single digits before it do not. */
    copy_text(d, " s", 2);
}

static void insert_answer(void)
{
    char digits[12];
    int i;
    if (!has_answer)
        return;
    format_int(answer, digits);
    /* All or nothing: insert would drop the digits that do not fit and leave a different number.
       With 30 characters typed, -12345678 needs 9 more, 39 in all, and is left out. */
    if (line_len + text_len(digits) > LINE_MAX)
        return;
    /* The minus of a negative answer becomes the negation sign, the same character the (-) key
       types, not a subtraction. */
    for (i = 0; digits[i]; i++)
        insert(digits[i] == '-' ? (char)CH_NEG : digits[i]);
}

static void act(uint8_t action)
{
    switch (action) {
    case CELL_DELETE:
        if (line_len > 0)
            line[--line_len] = 0;
        dirty |= DIRTY_ENTRY;
        break;
    case CELL_CLEAR:
        /* The first press empties the line; a press on an empty line drops the history.
           history_first may stay where it is, since the ring can start at any slot. */
        if (line_len > 0) {
            clear_line();
        } else {
            history_count = 0;
            history_back = 0;
            dirty |= DIRTY_HISTORY;
        }
        break;
    case CELL_EVALUATE:
        evaluate();
        break;
    default:
        insert((char)action);
        break;
    }
}

/* Turns a matrix position, row * 8 + column, into the same action codes the keypad cells use, so
   act serves both. 0 means the key types nothing. */
static uint8_t typed_action(uint8_t key)
{
    switch (key) {
    case 8: return '3';
    case 9: return '2';
    case 10: return '1';
    case 16: return '6';
    case 17: return '5';
    case 18: return '4';
    case 24: return '9';
    case 25: return '8';
    case 26: return '7';
    case 33: return ')';
    case 34: return '(';
    case K_SLASH: return '/';
    case K_TIMES: return '*';
    case K_PLUS: return '+';
    case K_NEGATE: return CH_NEG;
    case 73: return '.';
    case 74: return '0';
    case 79: return '-';
    case K_BACKSPACE: return CELL_DELETE;
    case K_CLEAR: return CELL_CLEAR;
    case K_EQUALS: return CELL_EVALUATE;
    default: return 0;
    }
}

static void move_cell(int step)
{
    /* KEYPAD_CELLS is added because % of a negative number is negative in C: from cell 0 a step of
       -1 gives 19. Steps of 10 change the row and keep the column. */
    cell = (cell + step + KEYPAD_CELLS) % KEYPAD_CELLS;
    keypad_active = 1;
    dirty |= DIRTY_KEYPAD;
}

static void set_keypad_active(int active)
{
    if (keypad_active != active)
        dirty |= DIRTY_KEYPAD;
    keypad_active = active;
}

/* The order of the tests matters: the grey card and the dark display take the key before it can
   edit anything, and ON and the modifier combinations come before the plain keys. */
static void handle_key(const struct key_event *ev)
{
    uint8_t key = ev->key, action;
    int enter = key == K_ENTER1 || key == K_ENTER2;

    /* Any key closes the card and does nothing else. */
    if (grey_card_on) {
        grey_card_end();
        dirty = DIRTY_ALL;
        return;
    }
    /* Blanking cleared the LCD's memory, so waking has to show every band again. Keys other than
       ON are swallowed. */
    if (display_off) {
        if (key == KEY_ON) {
            display_off = 0;
            dirty = DIRTY_ALL;
        }
        return;
    }
    if (key == KEY_ON) {
        if (ev->mods & MOD_2ND) {
            display_off = 1;
            screen_blank();
        } else {
            clear_line(); /* break */
        }
        return;
    }
    if (ev->mods & MOD_2ND) {
        if (key == KEY_UP) {
            /* Stops with the oldest entry at the top: 16 entries allow 11 steps back, and five or
               fewer allow none. */
            if (history_back < history_count - HISTORY_LINES / 2)
                history_back++;
            dirty |= DIRTY_HISTORY;
            return;
        }
        if (key == KEY_DOWN) {
            if (history_back > 0)
                history_back--;
            dirty |= DIRTY_HISTORY;
            return;
        }
        if (enter) { /* ENTRY: the last line again */
            copy_text(line, last_line, LINE_MAX);
            line_len = last_len;
            dirty |= DIRTY_ENTRY;
            set_keypad_active(0);
            return;
        }
        if (key == K_F1) {
            grey_card_show();
            return;
        }
        if (key == K_NEGATE) { /* ANS */
            insert_answer();
            set_keypad_active(0);
            return;
        }
    }
    /* A 2ND combination not handled above falls through and acts as the plain key. */
    if ((ev->mods & MOD_DIAMOND) && enter) {
        time_line();
        return;
    }

    switch (key) {
    case KEY_LEFT: move_cell(-1); return;
    case KEY_RIGHT: move_cell(1); return;
    case KEY_UP: move_cell(-KEYPAD_CELLS / 2); return;
    case KEY_DOWN: move_cell(KEYPAD_CELLS / 2); return;
    case K_SPACE:
        set_keypad_active(1);
        act(cell_actions[cell]);
        return;
    case K_ESCAPE: /* a fresh start: empty line, keypad back on 0 */
        clear_line();
        set_keypad_active(0);
        cell = 0;
        /* Needed because set_keypad_active marks the keypad only when the state changes, while the
           cell may have moved as well. */
        dirty |= DIRTY_KEYPAD;
        return;
    default:
        break;
    }
    if (enter) {
        if (keypad_active)
            act(cell_actions[cell]);
        else
            evaluate();
        return;
    }
    action = typed_action(key);
    if (action) {
        set_keypad_active(0);
        act(action);
    }
}

/* ---- drawing ---- */

/* n / d, and n % d in *rem, with two DIVU (32 by 16 bits, a 16-bit
   quotient each): arith.c's 32-bit division goes bit by bit, and the clock
   is shown anew every second. */
static uint32_t divide_by_word(uint32_t n, uint16_t d, uint16_t *rem)
{
    /* Neither quotient can overflow its 16 bits as long as d is not 0: the high half is below
       65536, and the second division starts from a remainder below d. */
    uint32_t high = n >> 16, low;
    __asm__("divu.w %1,%0" : "+d"(high) : "d"(d) : "cc");
    /* the remainder of the high half, above the low half */
    low = (high & 0xFFFF0000u) | (n & 0xFFFF);
    __asm__("divu.w %1,%0" : "+d"(low) : "d"(d) : "cc");
    *rem = (uint16_t)(low >> 16);
    /* For 1000000 / 10 the halves are 15 and 16960: 15 gives 1 remainder 5, then 5 * 65536 + 16960
       = 344640 gives 34464, and 65536 + 34464 = 100000. */
    return (high << 16) | (low & 0xFFFF);
}

static void draw_status(void)
{
    static const char *const names[3] = {"SHIFT", "DIAMOND", "2ND"};
    uint8_t mods = keyboard_modifiers();
    char clock[9];
    uint16_t in_hour, h;
    uint32_t hours = divide_by_word(clock_eighths >> 3, 3600, &in_hour);
    uint16_t m = in_hour / 60, sec = in_hour % 60;
    int x = 56, i;

    /* Only the remainder is wanted: the hours have two digits and start again at 00 after 99. */
    divide_by_word(hours, 100, &h);

    screen_clear_rows(0, 9);
    screen_text(2, 1, "pocket92");
    for (i = 0; i < 3; i++) {
        /* Bit i belongs to names[i], so the names follow the order of the MOD_ bits. With all
           three lit they start at 56, 92 and 140, and the last ends before LINK at 164. */
        if (mods & (1 << i)) {
            screen_text(x, 1, names[i]);
            x += 6 * (text_len(names[i]) + 1);
        }
    }
    if (link_busy())
        screen_text(164, 1, "LINK");
    clock[0] = (char)('0' + h / 10);
    clock[1] = (char)('0' + h % 10);
    clock[2] = ':';
    clock[3] = (char)('0' + m / 10);
    clock[4] = (char)('0' + m % 10);
    clock[5] = ':';
    clock[6] = (char)('0' + sec / 10);
    clock[7] = (char)('0' + sec % 10);
    clock[8] = 0;
    screen_text(LCD_WIDTH - 2 - 48, 1, clock);
    /* Comes after the text, since text is drawn by setting pixels and would not show on a band
       already filled. */
    screen_invert(0, 0, LCD_WIDTH - 1, 8);
    screen_show_rows(0, 9);
}

static void draw_history(void)
{
    int total = history_count * 2;
    int last = total - history_back * 2; /* one past the newest line shown */
    int first = last - HISTORY_LINES, i;

    screen_clear_rows(10, ENTRY_RULE - 1);
    if (first < 0)
        first = 0;
    for (i = first; i < last; i++) {
        const struct history_entry *e = &history[(history_first + i / 2) % HISTORY];
        /* Measured from the first line shown, so a short history starts at the top of the band. */
        int y = HISTORY_TOP + (i - (last - HISTORY_LINES < 0 ? 0 : last - HISTORY_LINES)) * 8;
        if (i & 1) {
            int n = text_len(e->right);
            screen_text(LCD_WIDTH - 3 - 6 * n, y, e->right);
        } else {
            screen_text(3, y, e->left);
        }
    }
    /* Marks that newer entries lie below. It sits on the line of an expression, not of a
       right-aligned result, at pixel 231, just past where 38 characters end. */
    if (history_back > 0)
        screen_text(LCD_WIDTH - 9, HISTORY_TOP + (HISTORY_LINES - 1) * 8 - 8, "v");
    screen_show_rows(10, ENTRY_RULE - 1);
}

static void draw_entry(void)
{
    screen_clear_rows(ENTRY_RULE, KEYPAD_TOP - 1);
    screen_hline(0, LCD_WIDTH - 1, ENTRY_RULE);
    screen_text_n(3, ENTRY_Y, line, line_len);
    /* A full line puts the cursor on pixels 231 to 236, still on the screen. */
    if ((clock_eighths >> 2) & 1) /* half a second on, half off */
        screen_invert(3 + 6 * line_len, ENTRY_Y, 3 + 6 * line_len + 5, ENTRY_Y + 7);
    screen_show_rows(ENTRY_RULE, KEYPAD_TOP - 1);
}

static void draw_keypad(void)
{
    int i;
    screen_clear_rows(KEYPAD_TOP, LCD_HEIGHT - 1);
    for (i = 0; i <= 2; i++)
        screen_hline(0, LCD_WIDTH - 1, KEYPAD_TOP + i * CELL_HEIGHT);
    for (i = 0; i < KEYPAD_CELLS; i++) {
        int col = i % 10, row = i / 10;
        int x0 = col * CELL_WIDTH, y0 = KEYPAD_TOP + row * CELL_HEIGHT;
        /* Neighbouring cells share a border; the tenth cell's would fall on pixel 240, so it moves
           in to 239. */
        int x1 = col == 9 ? LCD_WIDTH - 1 : x0 + CELL_WIDTH;
        int n = text_len(cell_labels[i]);
        screen_vline(x0, y0, y0 + CELL_HEIGHT);
        screen_vline(x1, y0, y0 + CELL_HEIGHT);
        screen_text(x0 + (CELL_WIDTH - 6 * n) / 2 + 1, y0 + 3, cell_labels[i]);
        if (i == cell) {
            /* A filled cell tells that ENTER will press it; a frame only keeps the place. */
            if (keypad_active)
                screen_invert(x0 + 1, y0 + 1, x1 - 1, y0 + CELL_HEIGHT - 1);
            else
                screen_frame(x0 + 2, y0 + 2, x1 - 2, y0 + CELL_HEIGHT - 2);
        }
    }
    screen_show_rows(KEYPAD_TOP, LCD_HEIGHT - 1);
}

static void redraw(void)
{
    /* Returns with dirty untouched, so marks made meanwhile are still there when the display comes
       back. */
    if (display_off || grey_card_on)
        return;
    if (dirty & DIRTY_STATUS)
        draw_status();
    if (dirty & DIRTY_HISTORY)
        draw_history();
    if (dirty & DIRTY_ENTRY)
        draw_entry();
    if (dirty & DIRTY_KEYPAD)
        draw_keypad();
    /* No interrupt handler sets dirty, so clearing it here cannot lose a mark. */
    dirty = 0;
}

/* ---- interrupts and the main loop ---- */

volatile uint8_t main_work;

void clock_tick(void)
{
    clock_eighths++;
    note_work();
}

void on_irq5(void)
{
    clock_tick();
}

void on_irq6(void)
{
    keyboard_on_interrupt();
}

void on_fault(uint32_t vector, uint32_t pc);

/* Fills digits into fixed places of the template: up to three for the vector from index 10, six
   for the low 24 bits of pc from index 16. Vector 4 at 0x40A2C6 reads "exception 4  at 40A2C6". */
void on_fault(uint32_t vector, uint32_t pc)
{
    static const char hex[] = "0123456789ABCDEF";
    char where[24] = "exception    at 000000";
    char digits[12];
    int i;
    format_int((int32_t)vector, digits);
    for (i = 0; digits[i] && i < 3; i++)
        where[10 + i] = digits[i];
    for (i = 0; i < 6; i++)
        where[16 + i] = hex[(pc >> (20 - 4 * i)) & 15];
    screen_clear_rows(0, LCD_HEIGHT - 1);
    screen_text(3, 48, "internal error: please reset");
    screen_text(3, 60, where);
    screen_show_rows(0, LCD_HEIGHT - 1);
}

void firmware_main(void);

void firmware_main(void)
{
    uint32_t shown_eighth = 0;
    uint8_t shown_mods = 0;
    int shown_busy = 0;

    screen_init();
    keyboard_init();
    link_init();
    PORT(PORT_TIMER) = TIMER_RELOAD;
    line[0] = 0;
    dirty = DIRTY_ALL;
    /* Comes last, so that no interrupt arrives before the screen, keyboard, link and timer are set
       up. */
    irq_restore(0x2000); /* supervisor, every level enabled */

    for (;;) {
        struct key_event ev;
        struct history_entry *e;
        char left[COLUMNS + 1], right[COLUMNS + 1];
        /* Read once, so that all the comparisons below work on the same time even if the timer
           ticks during the pass. */
        uint32_t q = clock_eighths;
        uint8_t mods = keyboard_modifiers();
        int busy = link_busy();

        while (keyboard_next(&ev))
            handle_key(&ev);
        while (link_next_message(left, right)) {
            e = history_add();
            copy_text(e->left, left, COLUMNS);
            copy_text(e->right, right, COLUMNS);
        }
        if (q != shown_eighth) {
            /* Comparing shifted counts catches a boundary even when a pass took several eighths:
               from 7 to 9 the halves go from 3 to 4. However many were crossed, the work is done
               once. */
            if ((q >> 1) != (shown_eighth >> 1)) { /* a quarter second */
                uint16_t sr = irq_off();
                link_clock();
                irq_restore(sr);
            }
            if ((q >> 3) != (shown_eighth >> 3))
                dirty |= DIRTY_STATUS;
            if ((q >> 2) != (shown_eighth >> 2))
                dirty |= DIRTY_ENTRY; /* cursor blink */
            shown_eighth = q;
        }
        if (mods != shown_mods || busy != shown_busy) {
            dirty |= DIRTY_STATUS;
            shown_mods = mods;
            shown_busy = busy;
        }
        link_service();
        /* After the keys, so that a result queued by evaluate can go out in the same pass. */
        link_flush();
        redraw();
        /* An interrupt that sets main_work during the pass makes this return at once, so its work
           waits for no later event. */
        wait_for_work();
    }
}
