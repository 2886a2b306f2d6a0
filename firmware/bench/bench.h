/* The benchmark: the kinds of work a calculator's system does, each folded
   into one checksum. The routines below are 68000 assembly in ops.S; the
   host build of the same program takes them from host_ops.c, so both end
   with the same checksum only if the processor computes what C says. */
#ifndef POCKET92_BENCH_H
#define POCKET92_BENCH_H

#include <stdint.h>

uint32_t bcd_add(uint8_t *dst, const uint8_t *src, uint32_t n);
uint32_t bcd_sub(uint8_t *dst, const uint8_t *src, uint32_t n);
uint32_t bcd_negate(uint8_t *p, uint32_t n);
uint32_t divu_decimal(uint32_t v, uint8_t *out);
uint32_t mul_div_mix(const int16_t *t, uint32_t n);
uint32_t bit_mix(uint32_t x, uint32_t n);
uint32_t bit_sieve(uint8_t *bits, uint32_t nbits);
void block_move(uint32_t *dst, const uint32_t *src, uint32_t longs);
void block_move_back(uint32_t *dst, const uint32_t *src, uint32_t longs);
uint32_t system_call(uint32_t a, uint32_t b);

uint32_t bench_main(void);

#endif
