/* The link port. Every evaluated line goes out as text. Incoming bytes are
   read by the level-4 interrupt and parsed as packets of the calculator's
   link protocol: a variable header is answered with acknowledgement and
   clear-to-send, its data and the end of transmission are acknowledged, and
   the result is reported. Bytes that do not start a transfer are dropped. */
#include "system.h"

#define MACHINE_ID 0x89 /* our sender byte */
#define CMD_VAR 0x06
#define CMD_CTS 0x09
#define CMD_DATA 0x15
#define CMD_ACK 0x56
#define CMD_EOT 0x92

#define HEADER_MAX 32
#define BYTES_PER_INTERRUPT 64
#define TIMEOUT_QUARTERS 12 /* a stalled transfer is given up after 3 s */

enum packet_state { P_SENDER, P_COMMAND, P_LENGTH_LOW, P_LENGTH_HIGH, P_DATA, P_SUM_LOW, P_SUM_HIGH };
enum transfer_state { T_IDLE, T_WAIT_DATA, T_WAIT_EOT };

static enum packet_state pstate;
static enum transfer_state tstate;
static uint8_t command;
static uint16_t length, count, sum, received_sum;
static uint8_t header[HEADER_MAX];
static uint8_t quiet_quarters;

/* What was received, for the message */
static char var_name[18];
static uint16_t data_size;
static uint8_t data_ok;

/* Finished transfers, for the main loop */
#define MESSAGES 4
static struct { char name[18]; uint16_t size; uint8_t kind; } messages[MESSAGES];
static volatile uint8_t msg_head, msg_tail;
enum { MSG_RECEIVED_OK, MSG_RECEIVED_BAD, MSG_TIMEOUT };

/* Text waiting to go out */
#define TEXT_QUEUE 512
static char text_queue[TEXT_QUEUE];
static uint16_t text_head, text_tail;

static void send_packet(uint8_t cmd)
{
    PORT(PORT_LINK_DATA) = MACHINE_ID;
    PORT(PORT_LINK_DATA) = cmd;
    PORT(PORT_LINK_DATA) = 0;
    PORT(PORT_LINK_DATA) = 0;
}

static void post(uint8_t kind)
{
    uint8_t next = (uint8_t)((msg_head + 1) % MESSAGES);
    int i;
    if (next == msg_tail)
        return;
    for (i = 0; i < 18; i++)
        messages[msg_head].name[i] = var_name[i];
    messages[msg_head].size = data_size;
    messages[msg_head].kind = kind;
    msg_head = next;
}

static int has_data(uint8_t cmd)
{
    return cmd == CMD_VAR || cmd == CMD_DATA;
}

static int known_command(uint8_t cmd)
{
    return has_data(cmd) || cmd == CMD_CTS || cmd == CMD_ACK || cmd == CMD_EOT;
}

/* The name of a variable header: size (4), type (1), name length (1), name. */
static void take_header(void)
{
    int n = count >= 6 ? header[5] : 0, i;
    if (n > 17 || n > count - 6)
        n = count > 6 ? count - 6 : 0;
    if (n > 17)
        n = 17;
    for (i = 0; i < n; i++) {
        uint8_t c = header[6 + i];
        var_name[i] = (char)(c >= 32 && c <= 126 ? c : '?');
    }
    var_name[n] = 0;
}

static void packet_done(void)
{
    int sum_ok = !has_data(command) || sum == received_sum;
    if (command == CMD_VAR) {
        if (!sum_ok)
            return; /* a damaged header starts nothing */
        if (tstate == T_WAIT_EOT)
            post(data_ok ? MSG_RECEIVED_OK : MSG_RECEIVED_BAD);
        take_header();
        send_packet(CMD_ACK);
        send_packet(CMD_CTS);
        tstate = T_WAIT_DATA;
    } else if (tstate == T_WAIT_DATA && command == CMD_DATA) {
        data_size = count;
        data_ok = (uint8_t)sum_ok;
        send_packet(CMD_ACK);
        tstate = T_WAIT_EOT;
    } else if (tstate == T_WAIT_EOT && command == CMD_EOT) {
        send_packet(CMD_ACK);
        post(data_ok ? MSG_RECEIVED_OK : MSG_RECEIVED_BAD);
        tstate = T_IDLE;
    }
    /* anything else (the sender's own acknowledgements) needs no answer */
}

static void receive_byte(uint8_t b)
{
    quiet_quarters = 0;
    switch (pstate) {
    case P_SENDER:
        if (b == 0x08 || b == 0x09 || b == 0x88 || b == 0x89 || b == 0x98)
            pstate = P_COMMAND;
        break;
    case P_COMMAND:
        command = b;
        /* outside a transfer only a variable header means anything */
        if (!known_command(b) || (tstate == T_IDLE && b != CMD_VAR))
            pstate = P_SENDER;
        else
            pstate = P_LENGTH_LOW;
        break;
    case P_LENGTH_LOW:
        length = b;
        pstate = P_LENGTH_HIGH;
        break;
    case P_LENGTH_HIGH:
        length |= (uint16_t)(b << 8);
        count = 0;
        sum = 0;
        if (command == CMD_VAR && (length < 6 || length > HEADER_MAX)) {
            pstate = P_SENDER;
        } else if (has_data(command) && length > 0) {
            pstate = P_DATA;
        } else if (has_data(command)) {
            pstate = P_SUM_LOW;
        } else {
            pstate = P_SENDER;
            packet_done();
        }
        break;
    case P_DATA:
        if (count < HEADER_MAX)
            header[count] = b;
        count++;
        sum = (uint16_t)(sum + b);
        if (count == length)
            pstate = P_SUM_LOW;
        break;
    case P_SUM_LOW:
        received_sum = b;
        pstate = P_SUM_HIGH;
        break;
    case P_SUM_HIGH:
        received_sum |= (uint16_t)(b << 8);
        pstate = P_SENDER;
        packet_done();
        break;
    }
}

static void drain(void)
{
    int n = 0;
    /* Clear the request first: a byte that comes while we drain sets it
       again, so none is left waiting without an interrupt. */
    PORT(PORT_LINK_CONTROL) = 0;
    while ((PORT(PORT_LINK_STATUS) & LINK_BYTE_WAITING) && n++ < BYTES_PER_INTERRUPT)
        receive_byte(PORT(PORT_LINK_DATA));
    if (n)
        note_work(); /* the transfer's state shows; messages may wait */
}

void on_irq4(void)
{
    drain();
}

/* A byte that is waiting raises no new request once the request bit was
   cleared (at start-up, or after a save state was restored), so the main
   loop also looks, with the interrupts masked. */
void link_service(void)
{
    if (PORT(PORT_LINK_STATUS) & LINK_BYTE_WAITING) {
        uint16_t sr = irq_off();
        drain();
        irq_restore(sr);
    }
}

void link_init(void)
{
    pstate = P_SENDER;
    tstate = T_IDLE;
    PORT(PORT_LINK_CONTROL) = 0;
}

int link_busy(void)
{
    return tstate != T_IDLE || pstate != P_SENDER;
}

void link_clock(void)
{
    if (!link_busy())
        return;
    if (++quiet_quarters >= TIMEOUT_QUARTERS) {
        quiet_quarters = 0;
        if (tstate != T_IDLE)
            post(MSG_TIMEOUT);
        tstate = T_IDLE;
        pstate = P_SENDER;
        note_work();
    }
}

/* A line that does not fit is dropped whole: cut short, the rest of it
   would run into the next line and read as another sum. */
void link_queue_text(const char *text)
{
    uint16_t used = (uint16_t)((text_head + TEXT_QUEUE - text_tail) % TEXT_QUEUE);
    uint16_t n = 0;
    while (text[n])
        n++;
    if (n > TEXT_QUEUE - 1 - used)
        return;
    while (*text) {
        text_queue[text_head] = *text++;
        text_head = (uint16_t)((text_head + 1) % TEXT_QUEUE);
    }
}

void link_flush(void)
{
    while (text_tail != text_head) {
        /* During a transfer our bytes would reach the other side's packet
           reader; wait until it is over and nothing is coming in. */
        if (link_busy() || (PORT(PORT_LINK_STATUS) & LINK_BYTE_WAITING)) {
            note_work(); /* try again at the next wake-up */
            return;
        }
        PORT(PORT_LINK_DATA) = (uint8_t)text_queue[text_tail];
        text_tail = (uint16_t)((text_tail + 1) % TEXT_QUEUE);
    }
}

static char *append(char *d, const char *s)
{
    while (*s)
        *d++ = *s++;
    *d = 0;
    return d;
}

int link_next_message(char *line1, char *line2)
{
    char digits[12];
    char *d;
    if (msg_tail == msg_head)
        return 0;
    if (messages[msg_tail].kind == MSG_TIMEOUT) {
        append(line1, "link: transfer timed out");
        line2[0] = 0;
    } else {
        d = append(line1, "received ");
        append(d, messages[msg_tail].name[0] ? messages[msg_tail].name : "(no name)");
        format_int(messages[msg_tail].size, digits);
        d = append(line2, digits);
        append(d, messages[msg_tail].kind == MSG_RECEIVED_OK ? " bytes, checksum ok" : " bytes, checksum bad");
    }
    msg_tail = (uint8_t)((msg_tail + 1) % MESSAGES);
    return 1;
}
