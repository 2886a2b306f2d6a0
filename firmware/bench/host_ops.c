/* The routines of ops.S in C, for the host build that computes the checksum
   the 68000 must reach. Each says what the instructions there do. */
#include <string.h>

#include "bench.h"

/* Does decimal arithmetic, 16-bit division, bit mixing, a prime sieve and block moves on buffers
   the caller owns, and keeps no state between calls. Addition and subtraction end in one shared
   flag step, and negation is a subtraction from zero. This rotate serves the mixing and the system
   call; n must be 1 to 31, since a shift by 32 is undefined in C. */
static uint32_t rol32(uint32_t v, unsigned n) { return v << n | v >> (32 - n); }

/* Packed decimal with valid digits only, as the benchmark feeds it. */
static uint32_t bcd_result(const uint8_t *p, uint32_t n, uint32_t carry)
{
    /* Bit 1 means every byte is zero, bit 0 is the carry: 99 + 01 in one byte gives 3. */
    uint32_t zero = 2;
    for (uint32_t i = 0; i < n; i++)
        if (p[i])
            zero = 0;
    return carry | zero;
}

uint32_t bcd_add(uint8_t *dst, const uint8_t *src, uint32_t n)
{
    uint32_t carry = 0;
    /* The last byte holds the lowest digits, so the carry runs towards index 0. 0x58 + 0x67: the
       low digits give 15, so 5 and a carry; the high ones 12, so 0x25 with carry 1. */
    for (uint32_t i = n; i-- > 0;) {
        uint32_t lo = (dst[i] & 15u) + (src[i] & 15u) + carry;
        uint32_t hi = (uint32_t)(dst[i] >> 4) + (uint32_t)(src[i] >> 4);
        if (lo > 9) {
            lo -= 10;
            hi++;
        }
        carry = hi > 9;
        if (carry)
            hi -= 10;
        dst[i] = (uint8_t)(hi << 4 | lo);
    }
    return bcd_result(dst, n, carry);
}

uint32_t bcd_sub(uint8_t *dst, const uint8_t *src, uint32_t n)
{
    uint32_t borrow = 0;
    for (uint32_t i = n; i-- > 0;) {
        /* Signed, so that a borrow shows as a negative digit. */
        int32_t lo = (int32_t)(dst[i] & 15u) - (int32_t)(src[i] & 15u) - (int32_t)borrow;
        int32_t hi = (int32_t)(dst[i] >> 4) - (int32_t)(src[i] >> 4);
        if (lo < 0) {
            lo += 10;
            hi--;
        }
        borrow = hi < 0;
        if (borrow)
            hi += 10;
        dst[i] = (uint8_t)(hi << 4 | lo);
    }
    return bcd_result(dst, n, borrow);
}

uint32_t bcd_negate(uint8_t *p, uint32_t n)
{
    /* Limits n to 32 bytes. */
    uint8_t copy[32];
    memcpy(copy, p, n);
    memset(p, 0, n);
    /* Leaves the ten's complement: 0x25 becomes 0x75 with borrow 1, while zero stays zero without
       a borrow. */
    return bcd_sub(p, copy, n);
}

uint32_t divu_decimal(uint32_t v, uint8_t *out)
{
    uint32_t n = 0;
    /* Lowest digit first, no terminator: 305 is stored as "503". Zero still gives one digit. */
    do {
        out[n++] = (uint8_t)('0' + v % 10u);
        v /= 10u;
    } while (v);
    return n;
}

/* DIVS.W and DIVU.W: remainder in the high word, quotient in the low; a
   quotient that does not fit leaves the register as it was. */
static uint32_t divs_w(uint32_t dividend, int16_t divisor)
{
    /* In 64 bits even 0x80000000 / -1 has a quotient, which the range check then rejects. The
       divisor must not be zero. */
    int64_t q = (int64_t)(int32_t)dividend / divisor;
    int64_t r = (int64_t)(int32_t)dividend % divisor;
    if (q < -32768 || q > 32767)
        return dividend;
    return (uint32_t)(uint16_t)r << 16 | (uint16_t)q;
}

static uint32_t divu_w(uint32_t dividend, uint16_t divisor)
{
    uint32_t q = dividend / divisor, r = dividend % divisor;
    if (q > 0xFFFF)
        return dividend;
    return r << 16 | q;
}

uint32_t mul_div_mix(const int16_t *t, uint32_t n)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; i++, t += 3) {
        int16_t x = t[0], y = t[1], z = t[2];
        uint32_t p = (uint32_t)((int32_t)x * y);
        sum += p;
        sum = sum >> 3 | sum << 29;
        uint32_t u = (uint32_t)(uint16_t)z * (uint16_t)x;
        sum ^= u;
        /* A zero y skips both divisions, not just its own. */
        if (y == 0)
            continue;
        sum += divs_w(u, y);
        if (z == 0)
            continue;
        sum ^= divu_w(p, (uint16_t)z);
    }
    return sum;
}

uint32_t bit_mix(uint32_t x, uint32_t n)
{
    const uint32_t k = 0x9E3779B9u;
    uint32_t carries = 0;
    while (n--) {
        /* An unsigned sum smaller than its operand has wrapped, which is the carry out of bit 31. */
        uint32_t carry = x + k < x;
        x += k;
        carries = carries << 1 | carry;
        x ^= x >> 7;
        x = rol32(x, 5);
        x += (uint32_t)((int32_t)x >> 3);
        x ^= 1u << (carries & 31);
        if (carries & 1)
            x = x << 16 | x >> 16;
        /* The low half cancels to zero; the high half is inverted if bit 15 was set: 0x12348000
           becomes 0xEDCB0000. */
        x ^= (uint32_t)(int32_t)(int16_t)(x & 0xFFFF);
    }
    return x ^ carries;
}

uint32_t bit_sieve(uint8_t *bits, uint32_t nbits)
{
    memset(bits, 0, (nbits + 7) / 8);
    uint32_t count = 0;
    /* A set bit marks a composite. With nbits 10, bits 4, 6, 8 and 9 get set and the count is 4. */
    for (uint32_t i = 2; i < nbits; i++) {
        if (bits[i >> 3] & 1u << (i & 7))
            continue;
        count++;
        for (uint32_t k = i + i; k < nbits; k += i)
            bits[k >> 3] |= (uint8_t)(1u << (k & 7));
    }
    return count;
}

void block_move(uint32_t *dst, const uint32_t *src, uint32_t longs)
{
    /* memmove copes with overlap in either direction. */
    memmove(dst, src, longs * 4);
}

void block_move_back(uint32_t *dst, const uint32_t *src, uint32_t longs)
{
    memmove(dst, src, longs * 4);
}

uint32_t system_call(uint32_t a, uint32_t b)
{
    return rol32(a + b, 5) ^ 0x5A5Au;
}
