/* The pocket92 firmware: a small integer calculator for the TI-92 machine.
   Shared declarations of its parts. */
#ifndef POCKET92_FIRMWARE_H
#define POCKET92_FIRMWARE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The character that stands for the negation key (-) in an input line; it
   is shown as a short raised minus and sent over the link as "-". */
#define CH_NEG 0x80

/* Results of eval_expression. */
enum {
    EVAL_OK = 0,
    EVAL_DIVISION_BY_ZERO,
    EVAL_OVERFLOW,
    EVAL_SYNTAX_ERROR
};

/* Evaluates the n characters at text: decimal integers, + - * /, ( ),
   negation (CH_NEG or a leading -), with 32-bit signed results. Division
   truncates towards zero. On EVAL_OK the value is stored in *value. */
int eval_expression(const char *text, int n, int32_t *value);

/* The message shown for an eval_expression result other than EVAL_OK. */
const char *eval_message(int result);

/* Writes value in decimal with a leading "-" when negative, and a
   terminating zero; returns the number of characters (at most 11). */
int format_int(int32_t value, char *out);

#ifdef __cplusplus
}
#endif

#endif
