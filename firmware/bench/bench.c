/* The benchmark program: decimal arithmetic as a calculator keeps its
   numbers, a parser and evaluator of typed expressions, a token interpreter
   that calls its system through a trap, sorted variable names, table-driven
   checksums, block moves, bit tables and fixed-point graphics. Every part
   feeds one checksum; the same file built for the host computes it. */
#include "bench.h"

#ifndef ROUNDS
#define ROUNDS 9
#endif

static uint32_t rng_state;

/* xorshift: shifts only, the same on every processor. */
static uint32_t rng(void)
{
    uint32_t x = rng_state;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return rng_state = x;
}

static uint32_t mix(uint32_t sum, uint32_t v)
{
    return (sum << 5 | sum >> 27) ^ (v + 0x7F4A7C15u);
}

static uint32_t hash_bytes(uint32_t sum, const uint8_t *p, uint32_t n)
{
    while (n--)
        sum = sum * 31u + *p++;
    return sum;
}

/* ---- decimal arithmetic: 14-digit mantissas, as the calculator's reals */

#define BCD_BYTES 16

static void bcd_random(uint8_t *p, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++) {
        uint32_t r = rng();
        p[i] = (uint8_t)((r >> 8) % 10u << 4 | (r >> 16) % 10u);
    }
}

/* acc (16 bytes) = a * b for 7-byte a and b, by repeated decimal addition
   of a shifted by whole bytes (the even digits) or by a nibble (the odd). */
static uint32_t bcd_multiply(uint8_t *acc, const uint8_t *a, const uint8_t *b)
{
    uint8_t shifted[2][24];
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 24; i++)
        shifted[0][i] = shifted[1][i] = 0;
    for (uint32_t i = 0; i < 7; i++) {
        shifted[0][9 + i] = a[i];
        shifted[1][8 + i] |= (uint8_t)(a[i] >> 4);
        shifted[1][9 + i] = (uint8_t)(a[i] << 4);
    }
    for (uint32_t i = 0; i < BCD_BYTES; i++)
        acc[i] = 0;
    for (uint32_t digit = 0; digit < 14; digit++) {
        uint8_t byte = b[6 - digit / 2];
        uint32_t times = digit & 1 ? byte >> 4 : byte & 15u;
        /* 16 bytes from offset k: the number times 100^k */
        const uint8_t *addend = shifted[digit & 1] + digit / 2;
        while (times--)
            flags = flags << 2 ^ bcd_add(acc, addend, BCD_BYTES);
    }
    return flags;
}

static uint32_t decimal_work(void)
{
    uint8_t a[7], b[7], product[BCD_BYTES], back[BCD_BYTES];
    uint8_t fib[2][8] = {{0}, {0, 0, 0, 0, 0, 0, 0, 1}};
    uint32_t sum = 0;
    for (int i = 0; i < 24; i++) {
        bcd_random(a, 7);
        bcd_random(b, 7);
        sum = mix(sum, bcd_multiply(product, a, b));
        sum = hash_bytes(sum, product, BCD_BYTES);
        /* x - x is zero with no borrow, 0 - x borrows unless x is zero */
        for (int k = 0; k < BCD_BYTES; k++)
            back[k] = product[k];
        sum = mix(sum, bcd_sub(back, product, BCD_BYTES));
        sum = mix(sum, bcd_negate(product, BCD_BYTES));
        sum = hash_bytes(sum, product, BCD_BYTES);
        sum = mix(sum, bcd_sub(back, product, BCD_BYTES));
        sum = hash_bytes(sum, back, BCD_BYTES);
    }
    /* Fibonacci numbers to 16 digits, the carries past them dropped */
    for (int i = 0; i < 400; i++)
        sum = mix(sum, bcd_add(fib[i & 1], fib[(i & 1) ^ 1], 8));
    return hash_bytes(sum, fib[0], 8);
}

/* ---- expressions: tokens, a recursive-descent parser, 32-bit integers */

enum { ERR_NONE, ERR_SYNTAX, ERR_DIVIDE, ERR_OVERFLOW };

struct parser {
    const uint8_t *p;
    int error;
};

static int32_t parse_sum(struct parser *ps);

static int32_t parse_atom(struct parser *ps)
{
    if (*ps->p == '(') {
        ps->p++;
        int32_t v = parse_sum(ps);
        if (*ps->p != ')') {
            ps->error = ERR_SYNTAX;
            return 0;
        }
        ps->p++;
        return v;
    }
    if (*ps->p == '-') {
        ps->p++;
        return (int32_t)(0u - (uint32_t)parse_atom(ps));
    }
    if (*ps->p < '0' || *ps->p > '9') {
        ps->error = ERR_SYNTAX;
        return 0;
    }
    uint32_t v = 0;
    while (*ps->p >= '0' && *ps->p <= '9') {
        uint32_t digit = (uint32_t)(*ps->p++ - '0');
        if (v > (0x7FFFFFFFu - digit) / 10u)
            ps->error = ERR_OVERFLOW;
        v = v * 10u + digit;
    }
    return (int32_t)v;
}

static int32_t parse_product(struct parser *ps)
{
    int32_t v = parse_atom(ps);
    while (!ps->error && (*ps->p == '*' || *ps->p == '/' || *ps->p == '%')) {
        uint8_t op = *ps->p++;
        int32_t r = parse_atom(ps);
        if (op == '*') {
            /* overflow judged by the magnitudes */
            uint32_t ua = v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
            uint32_t ub = r < 0 ? 0u - (uint32_t)r : (uint32_t)r;
            if (ua && ub > 0x7FFFFFFFu / ua)
                ps->error = ERR_OVERFLOW;
            v = (int32_t)((uint32_t)v * (uint32_t)r);
        } else if (r == 0) {
            ps->error = ERR_DIVIDE;
        } else if (r == -1) {
            v = (int32_t)(0u - (uint32_t)v);
        } else {
            v = op == '/' ? v / r : v % r;
        }
    }
    return v;
}

static int32_t parse_sum(struct parser *ps)
{
    int32_t v = parse_product(ps);
    while (!ps->error && (*ps->p == '+' || *ps->p == '-')) {
        uint8_t op = *ps->p++;
        uint32_t r = (uint32_t)parse_product(ps);
        v = (int32_t)(op == '+' ? (uint32_t)v + r : (uint32_t)v - r);
    }
    return v;
}

static uint32_t append_number(uint8_t *out, uint32_t v)
{
    uint8_t digits[10];
    uint32_t n = divu_decimal(v, digits);
    for (uint32_t i = 0; i < n; i++)
        out[i] = digits[n - 1 - i];
    return n;
}

/* A random expression of depth at most `depth`, written at out. */
static uint32_t write_expression(uint8_t *out, int depth)
{
    uint32_t r = rng();
    uint32_t n = 0;
    if (depth == 0 || r % 4u == 0) {
        if (r & 0x100)
            out[n++] = '-';
        return n + append_number(out + n, (r >> 12) % (r & 0x200 ? 100u : 100000u));
    }
    out[n++] = '(';
    n += write_expression(out + n, depth - 1);
    out[n++] = (uint8_t)"+-*/%+*"[(r >> 4) % 7u];
    n += write_expression(out + n, depth - 1);
    out[n++] = ')';
    if ((r >> 20) % 64u == 0)
        out[n++] = ')';  /* now and then a syntax error */
    return n;
}

static uint32_t expression_work(void)
{
    uint8_t text[512];
    uint32_t sum = 0;
    for (int i = 0; i < 60; i++) {
        uint32_t n = write_expression(text, 4);
        text[n] = 0;
        struct parser ps = {text, ERR_NONE};
        int32_t v = parse_sum(&ps);
        if (!ps.error && *ps.p)
            ps.error = ERR_SYNTAX;
        sum = mix(sum, ps.error ? (uint32_t)ps.error : (uint32_t)v);
        sum = hash_bytes(sum, text, n);
    }
    return sum;
}

/* ---- a token interpreter: a stack machine dispatched through a table */

enum { OP_PUSH, OP_ADD, OP_SUB, OP_MUL, OP_DUP, OP_SWAP, OP_DROP, OP_SYS,
       OP_LOOP, OP_AND, OP_SHIFT, OP_OVER, OP_END };

static const uint8_t program[] = {
    OP_PUSH, 0, 200, OP_SWAP,  /* the counter below the seed */
    /* the loop body, at 4 */
    OP_DUP, OP_PUSH, 0, 7, OP_MUL, OP_PUSH, 1, 3, OP_ADD,
    OP_PUSH, 0x7F, 0xFF, OP_AND, OP_SWAP, OP_DROP,
    OP_DUP, OP_PUSH, 0, 2, OP_SHIFT, OP_SYS, OP_ADD,
    OP_OVER, OP_SUB, OP_PUSH, 0x3F, 0xFF, OP_AND,
    OP_LOOP, 4,
    OP_END,
};

static uint32_t interpret(const uint8_t *code, uint32_t seed)
{
    uint32_t stack[16];
    uint32_t sp = 0, pc = 0, steps = 0;
    stack[sp++] = seed;
    for (;;) {
        steps++;
        switch (code[pc++]) {
        case OP_PUSH:
            stack[sp++] = (uint32_t)code[pc] << 8 | code[pc + 1];
            pc += 2;
            break;
        case OP_ADD: sp--; stack[sp - 1] += stack[sp]; break;
        case OP_SUB: sp--; stack[sp - 1] -= stack[sp]; break;
        case OP_MUL: sp--; stack[sp - 1] = (uint32_t)(uint16_t)stack[sp - 1] * (uint16_t)stack[sp]; break;
        case OP_AND: sp--; stack[sp - 1] &= stack[sp]; break;
        case OP_SHIFT: sp--; stack[sp - 1] <<= stack[sp] & 15u; break;
        case OP_DUP: stack[sp] = stack[sp - 1]; sp++; break;
        case OP_OVER: stack[sp] = stack[sp - 2]; sp++; break;
        case OP_DROP: sp--; break;
        case OP_SWAP: {
            uint32_t t = stack[sp - 1];
            stack[sp - 1] = stack[sp - 2];
            stack[sp - 2] = t;
            break;
        }
        case OP_SYS: stack[sp - 1] = system_call(stack[sp - 1], stack[sp - 2]); break;
        case OP_LOOP:
            /* the counter sits below the accumulator */
            if (--stack[sp - 2] & 0xFF)
                pc = code[pc];
            else
                pc++;
            break;
        default:
            return mix(stack[sp - 1], steps);
        }
    }
}

static uint32_t interpreter_work(void)
{
    uint32_t sum = 0;
    for (int i = 0; i < 6; i++)
        sum = mix(sum, interpret(program, rng()));
    return sum;
}

/* ---- variable names: built, sorted, looked up, as a symbol table */

#define NAMES 96

static uint8_t names[NAMES][9];

static int compare_names(const uint8_t *a, const uint8_t *b)
{
    while (*a && *a == *b) {
        a++;
        b++;
    }
    return (int)*a - (int)*b;
}

static void copy_name(uint8_t *dst, const uint8_t *src)
{
    while ((*dst++ = *src++) != 0) {}
}

static uint32_t name_work(void)
{
    uint8_t key[9];
    for (int i = 0; i < NAMES; i++) {
        uint32_t r = rng();
        uint32_t len = 1 + r % 8u;
        for (uint32_t k = 0; k < len; k++)
            names[i][k] = (uint8_t)('a' + (r >> (k * 3 + 3) & 7u) + (k & 1u) * 8u);
        names[i][len] = 0;
    }
    for (int i = 1; i < NAMES; i++) {
        copy_name(key, names[i]);
        int j = i - 1;
        while (j >= 0 && compare_names(names[j], key) > 0) {
            copy_name(names[j + 1], names[j]);
            j--;
        }
        copy_name(names[j + 1], key);
    }
    uint32_t sum = 0;
    for (int i = 0; i < NAMES; i += 3) {
        int lo = 0, hi = NAMES - 1, steps = 0;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int c = compare_names(names[mid], names[i]);
            steps++;
            if (c == 0)
                break;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid - 1;
        }
        sum = mix(sum, (uint32_t)steps);
    }
    for (int i = 0; i < NAMES; i++)
        sum = hash_bytes(sum, names[i], 9);
    return sum;
}

/* ---- table-driven checksums, as the link protocol's */

static uint16_t crc_table[256];

static void make_crc_table(void)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i << 8;
        for (int b = 0; b < 8; b++)
            c = c & 0x8000 ? c << 1 ^ 0x1021 : c << 1;
        crc_table[i] = (uint16_t)c;
    }
}

static uint32_t crc16(const uint8_t *p, uint32_t n)
{
    uint32_t crc = 0xFFFF;
    while (n--)
        crc = (crc << 8 ^ crc_table[(crc >> 8 ^ *p++) & 0xFF]) & 0xFFFF;
    return crc;
}

/* ---- block moves, as the heap is compacted */

#define BLOCK_LONGS 1500

static uint32_t blocks[BLOCK_LONGS + 64];

static uint32_t block_work(void)
{
    for (uint32_t i = 0; i < BLOCK_LONGS + 64; i++)
        blocks[i] = rng();
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 40; i++) {
        uint32_t from = rng() % 64u, longs = BLOCK_LONGS - rng() % 200u;
        uint32_t to = rng() % 64u;
        if (to > from)
            block_move_back(blocks + to, blocks + from, longs);
        else
            block_move(blocks + to, blocks + from, longs);
        blocks[rng() % (BLOCK_LONGS + 64)] ^= i;
    }
    for (uint32_t i = 0; i < BLOCK_LONGS + 64; i++)
        sum = sum * 33u + blocks[i];
    return mix(sum, crc16((const uint8_t *)names, sizeof names));
}

/* ---- bit tables and 16-bit arithmetic */

static uint8_t sieve_bits[2048];
static int16_t triples[3 * 256];

static uint32_t bit_work(void)
{
    uint32_t sum = bit_sieve(sieve_bits, 8 * sizeof sieve_bits);
    sum = hash_bytes(sum, sieve_bits, sizeof sieve_bits);
    sum = mix(sum, crc16(sieve_bits, sizeof sieve_bits));
    for (uint32_t i = 0; i < 3 * 256; i++) {
        uint32_t r = rng();
        /* small values now and then, so that divisions overflow or not */
        triples[i] = (int16_t)(r & 0x30000 ? (int32_t)(r & 0xFFFF) - 32768 : (int32_t)(r & 15u) - 4);
    }
    sum = mix(sum, mul_div_mix(triples, 256));
    return mix(sum, bit_mix(sum, 3000));
}

/* ---- fixed-point graphics: a polygon turned and its points plotted */

static uint8_t plot[30][240 / 8];

static uint32_t graphics_work(void)
{
    /* cos and sin of one step in 1.14 fixed point */
    const int16_t c = 16364, s = 804;
    int16_t x = 0, y = 0x3800;
    for (uint32_t i = 0; i < sizeof plot; i++)
        plot[i / sizeof plot[0]][i % sizeof plot[0]] = 0;
    for (int i = 0; i < 1200; i++) {
        int16_t nx = (int16_t)(((int32_t)x * c - (int32_t)y * s) >> 14);
        int16_t ny = (int16_t)(((int32_t)x * s + (int32_t)y * c) >> 14);
        x = nx;
        y = ny;
        int32_t px = 120 + (x >> 8), py = 15 + (y >> 10);
        if (px >= 0 && px < 240 && py >= 0 && py < 30)
            plot[py][px >> 3] |= (uint8_t)(0x80 >> (px & 7));
    }
    return hash_bytes((uint32_t)(uint16_t)x << 16 | (uint16_t)y, &plot[0][0], sizeof plot);
}

uint32_t bench_main(void)
{
    uint32_t sum = 0;
    rng_state = 2463534242u;
    make_crc_table();
    for (int round = 0; round < ROUNDS; round++) {
        sum = mix(sum, decimal_work());
        sum = mix(sum, expression_work());
        sum = mix(sum, interpreter_work());
        sum = mix(sum, name_work());
        sum = mix(sum, block_work());
        sum = mix(sum, bit_work());
        sum = mix(sum, graphics_work());
    }
    return sum;
}
