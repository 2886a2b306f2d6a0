/* The calculator's arithmetic: a recursive-descent evaluator over 32-bit
   signed integers that reports overflow instead of wrapping. Plain C without
   any library, so that the same file also builds on the host for tests. */
#include "firmware.h"

/* Turns a line of text into a 32-bit result or an error code, and integers back into text. Sums
   call products, products call unary operands, and a bracket leads back to sums, so precedence
   follows from the call depth. All levels share one struct parser, which holds the read position
   and the errors. A syntax error stops the loops, whereas an arithmetic error is only noted and
   parsing goes on, so "1/0+" reports a syntax error. */
#define MAX_NESTING 64

struct parser {
    const uint8_t *p;
    const uint8_t *end;
    int syntax;   /* set on the first syntax error; parsing stops */
    int error;    /* first arithmetic error, EVAL_OK while none */
    /* Counts the parse_unary calls in progress, which bounds the stack used by brackets and
       chained minus signs. */
    int depth;
};

static int32_t parse_sum(struct parser *ps);

/* Skips spaces but does not consume the character it returns. Bytes are unsigned, so CH_NEG reads
   as 128 and cannot be confused with -1 at the end. */
static int peek(struct parser *ps)
{
    while (ps->p < ps->end && *ps->p == ' ')
        ps->p++;
    return ps->p < ps->end ? *ps->p : -1;
}

static void arith_error(struct parser *ps, int error)
{
    if (ps->error == EVAL_OK)
        ps->error = error;
}

static int32_t add_checked(struct parser *ps, int32_t a, int32_t b)
{
    uint32_t r = (uint32_t)a + (uint32_t)b;
    /* The sign bit survives only if the result's sign differs from both operands': 0x7FFFFFFF + 1
       gives 0x80000000, an overflow. Unsigned arithmetic keeps the wrap defined. */
    if ((int32_t)(((uint32_t)a ^ r) & ((uint32_t)b ^ r)) < 0)
        arith_error(ps, EVAL_OVERFLOW);
    return (int32_t)r;
}

static int32_t sub_checked(struct parser *ps, int32_t a, int32_t b)
{
    uint32_t r = (uint32_t)a - (uint32_t)b;
    /* A difference can overflow only when the operands' signs differ; it did if the result's sign
       is not that of a. */
    if ((int32_t)(((uint32_t)a ^ (uint32_t)b) & ((uint32_t)a ^ r)) < 0)
        arith_error(ps, EVAL_OVERFLOW);
    return (int32_t)r;
}

static uint32_t magnitude(int32_t v)
{
    /* Unsigned, because the magnitude of the smallest integer, 2147483648, does not fit in
       int32_t. */
    return v < 0 ? 0u - (uint32_t)v : (uint32_t)v;
}

static int32_t mul_checked(struct parser *ps, int32_t a, int32_t b)
{
    uint32_t ua = magnitude(a), ub = magnitude(b);
    int negative = (a < 0) != (b < 0);
    /* Negative products may reach one further: -65536 * 32768 is accepted, 65536 * 32768 is not. */
    uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    uint32_t product;
    /* Also keeps the division by ub below from dividing by zero. */
    if (ua == 0 || ub == 0)
        return 0;
    if (ua > limit / ub) {
        arith_error(ps, EVAL_OVERFLOW);
        return 0;
    }
    product = ua * ub;
    return negative ? (int32_t)(0u - product) : (int32_t)product;
}

static int32_t div_checked(struct parser *ps, int32_t a, int32_t b)
{
    if (b == 0) {
        arith_error(ps, EVAL_DIVISION_BY_ZERO);
        return 0;
    }
    /* The quotient would be 2147483648, which does not fit, and the division is undefined in C. */
    if (a == (int32_t)0x80000000u && b == -1) {
        arith_error(ps, EVAL_OVERFLOW);
        return 0;
    }
    return a / b;
}

/* limit is the largest magnitude allowed: 2147483648 only right after a
   negation, so that the smallest integer can be typed. */
static uint32_t parse_number(struct parser *ps, uint32_t limit)
{
    uint32_t v = 0;
    int c;
    while ((c = peek(ps)) >= '0' && c <= '9') {
        uint32_t d = (uint32_t)(c - '0');
        /* Checks before multiplying, so v never wraps. After 214748364 the last digit may be at
           most 7, or 8 with the larger limit. */
        if (v > 214748364u || (v == 214748364u && d > limit - 2147483640u)) {
            arith_error(ps, EVAL_OVERFLOW);
            /* The remaining digits are still consumed, so the text after the number is parsed as
               usual. */
            v = 0;
        } else {
            v = v * 10 + d;
        }
        ps->p++;
    }
    return v;
}

static int32_t parse_unary(struct parser *ps)
{
    int c = peek(ps);
    int32_t v;
    if (ps->syntax)
        return 0;
    /* The early returns leave depth raised, which does no harm: syntax is set by then and ends the
       parse. */
    if (++ps->depth > MAX_NESTING) {
        ps->syntax = 1;
        return 0;
    }
    if (c == CH_NEG || c == '-') {
        ps->p++;
        c = peek(ps);
        /* A minus directly before digits belongs to the number, so -2147483648 is read without
           passing through a positive int32_t. */
        if (c >= '0' && c <= '9') {
            v = (int32_t)(0u - parse_number(ps, 0x80000000u));
            ps->depth--;
            return v;
        }
        v = parse_unary(ps);
        /* Reached by "--2147483648": the inner value is valid but has no positive counterpart. */
        if (v == (int32_t)0x80000000u) {
            arith_error(ps, EVAL_OVERFLOW);
            v = 0;
        }
        v = (int32_t)(0u - (uint32_t)v);
    } else if (c == '(') {
        ps->p++;
        v = parse_sum(ps);
        if (peek(ps) != ')')
            ps->syntax = 1;
        else
            ps->p++;
    } else if (c >= '0' && c <= '9') {
        v = (int32_t)parse_number(ps, 0x7FFFFFFFu);
    } else {
        ps->syntax = 1;
        v = 0;
    }
    ps->depth--;
    return v;
}

static int32_t parse_product(struct parser *ps)
{
    /* Works left to right, with an implied multiplication ranking equal to the others: 6/2(1+2) is
       9. */
    int32_t v = parse_unary(ps);
    while (!ps->syntax) {
        int c = peek(ps);
        if (c == '*') {
            ps->p++;
            v = mul_checked(ps, v, parse_unary(ps));
        } else if (c == '/') {
            ps->p++;
            v = div_checked(ps, v, parse_unary(ps));
        } else if (c == '(') {
            /* 2(3+4): a bracket right after an operand multiplies */
            v = mul_checked(ps, v, parse_unary(ps));
        } else {
            break;
        }
    }
    return v;
}

static int32_t parse_sum(struct parser *ps)
{
    int32_t v = parse_product(ps);
    while (!ps->syntax) {
        int c = peek(ps);
        if (c == '+') {
            ps->p++;
            v = add_checked(ps, v, parse_product(ps));
        } else if (c == '-') {
            /* Only the plain minus subtracts. CH_NEG after an operand ends the sum and is then
               rejected as leftover text. */
            ps->p++;
            v = sub_checked(ps, v, parse_product(ps));
        } else {
            break;
        }
    }
    return v;
}

int eval_expression(const char *text, int n, int32_t *value)
{
    struct parser ps;
    int32_t v;
    ps.p = (const uint8_t *)text;
    /* A negative n counts as empty text, which is a syntax error as no operand is found. */
    ps.end = ps.p + (n > 0 ? n : 0);
    ps.syntax = 0;
    ps.error = EVAL_OK;
    ps.depth = 0;
    v = parse_sum(&ps);
    /* Catches text left after a complete sum, such as the bracket in "2)". */
    if (!ps.syntax && peek(&ps) != -1)
        ps.syntax = 1;
    /* Syntax takes precedence over arithmetic errors; on either, *value stays untouched. */
    if (ps.syntax)
        return EVAL_SYNTAX_ERROR;
    if (ps.error != EVAL_OK)
        return ps.error;
    *value = v;
    return EVAL_OK;
}

const char *eval_message(int result)
{
    switch (result) {
    case EVAL_DIVISION_BY_ZERO: return "division by zero";
    case EVAL_OVERFLOW: return "overflow";
    case EVAL_SYNTAX_ERROR: return "syntax error";
    default: return "";
    }
}

int format_int(int32_t value, char *out)
{
    static const uint32_t powers[10] = {
        1000000000u, 100000000u, 10000000u, 1000000u, 100000u,
        10000u, 1000u, 100u, 10u, 1u
    };
    uint32_t m = magnitude(value);
    int n = 0, started = 0, i;
    if (value < 0)
        out[n++] = '-';
    /* Repeated subtraction: the 68000 has no 32-bit divide. */
    for (i = 0; i < 10; i++) {
        char d = '0';
        while (m >= powers[i]) {
            m -= powers[i];
            d++;
        }
        /* Leading zeros are skipped, but the last digit is always written, so 0 gives "0". The
           longest result, -2147483648, needs 12 bytes with its terminator. */
        if (d != '0' || started || i == 9) {
            out[n++] = d;
            started = 1;
        }
    }
    out[n] = 0;
    return n;
}
