| The benchmark's hand-written routines: the instructions a C compiler seldom
| emits (decimal arithmetic, MOVEM block moves, chained DIVU, ROXL, bit
| operations on memory, TRAP). host_ops.c computes the same results in C, so
| a processor that gets one of them wrong ends with another checksum.
        .text

| uint32_t bcd_add(uint8_t *dst, const uint8_t *src, uint32_t n)
| uint32_t bcd_sub(uint8_t *dst, const uint8_t *src, uint32_t n)
| dst += src or dst -= src over n >= 1 packed-decimal bytes, most significant
| first. Bit 0 of the result is the carry or borrow out, bit 1 says the
| result is zero (ABCD and SBCD only ever clear Z, so it starts set).
        .globl  bcd_add
bcd_add:
        bsr.s   bcd_operands
1:      abcd    -(%a0),-(%a1)
        dbra    %d1,1b
        bra.s   bcd_flags

        .globl  bcd_sub
bcd_sub:
        bsr.s   bcd_operands
1:      sbcd    -(%a0),-(%a1)
        dbra    %d1,1b
        bra.s   bcd_flags

| uint32_t bcd_negate(uint8_t *p, uint32_t n): p = 0 - p, flags as above.
        .globl  bcd_negate
bcd_negate:
        move.l  4(%sp),%a0
        move.l  8(%sp),%d1
        add.l   %d1,%a0
        subq.w  #1,%d1
        move    #4,%ccr
1:      nbcd    -(%a0)
        dbra    %d1,1b

bcd_flags:
        scs     %d0
        seq     %d1
        and.l   #1,%d0
        and.l   #2,%d1
        or.l    %d1,%d0
        rts

| Called first thing by bcd_add and bcd_sub: A1 and A0 just past dst and
| src, D1 the loop count, X clear and Z set.
bcd_operands:
        move.l  8(%sp),%a1
        move.l  12(%sp),%a0
        move.l  16(%sp),%d1
        add.l   %d1,%a1
        add.l   %d1,%a0
        subq.w  #1,%d1
        move    #4,%ccr
        rts

| uint32_t divu_decimal(uint32_t v, uint8_t *out)
| The decimal digits of v as ASCII, least significant first, by two chained
| 16-bit divisions a digit; returns how many.
        .globl  divu_decimal
divu_decimal:
        move.l  %d2,-(%sp)
        move.l  8(%sp),%d0
        move.l  12(%sp),%a0
        moveq   #0,%d2
1:      moveq   #0,%d1
        swap    %d0
        move.w  %d0,%d1                 | the high word
        divu.w  #10,%d1                 | its remainder : its quotient
        move.w  %d1,%d0
        swap    %d0                     | quotient high : low word
        move.w  %d0,%d1                 | remainder : low word
        divu.w  #10,%d1
        move.w  %d1,%d0                 | the whole quotient
        swap    %d1
        add.b   #'0',%d1
        move.b  %d1,(%a0)+
        addq.l  #1,%d2
        tst.l   %d0
        bne.s   1b
        move.l  %d2,%d0
        move.l  (%sp)+,%d2
        rts

| uint32_t mul_div_mix(const int16_t *t, uint32_t n)
| Over n triples x, y, z: signed and unsigned 16-bit multiplies, and signed
| and unsigned divisions that overflow often (the register keeps its value).
        .globl  mul_div_mix
mul_div_mix:
        movem.l %d2-%d6,-(%sp)
        move.l  24(%sp),%a0
        move.l  28(%sp),%d6
        moveq   #0,%d0
        bra.s   3f
1:      movem.w (%a0)+,%d1-%d3          | x, y, z, sign-extended
        move.l  %d1,%d4
        muls.w  %d2,%d4                 | p = x * y
        add.l   %d4,%d0
        ror.l   #3,%d0
        move.l  %d3,%d5
        mulu.w  %d1,%d5                 | u = z * x, unsigned
        eor.l   %d5,%d0
        tst.w   %d2
        beq.s   3f
        divs.w  %d2,%d5                 | u / y
        add.l   %d5,%d0
        tst.w   %d3
        beq.s   3f
        divu.w  %d3,%d4                 | p / z, unsigned
        eor.l   %d4,%d0
3:      subq.l  #1,%d6
        bcc.s   1b
        movem.l (%sp)+,%d2-%d6
        rts

| uint32_t bit_mix(uint32_t x, uint32_t n)
| n rounds of adds whose carries ROXL collects, shifts, rotates, BCHG and
| SWAP chosen by those carries, and sign extension.
        .globl  bit_mix
bit_mix:
        movem.l %d2-%d4,-(%sp)
        move.l  16(%sp),%d0
        move.l  20(%sp),%d3
        move.l  #0x9E3779B9,%d1
        moveq   #0,%d2
        bra.s   3f
1:      add.l   %d1,%d0                 | the carry goes to X
        roxl.l  #1,%d2                  | and from X into the carry string
        move.l  %d0,%d4
        lsr.l   #7,%d4
        eor.l   %d4,%d0
        rol.l   #5,%d0
        move.l  %d0,%d4
        asr.l   #3,%d4
        add.l   %d4,%d0
        bchg    %d2,%d0                 | bit number modulo 32
        btst    #0,%d2
        beq.s   2f
        swap    %d0
2:      move.w  %d0,%d4
        ext.l   %d4
        eor.l   %d4,%d0
3:      subq.l  #1,%d3
        bcc.s   1b
        eor.l   %d2,%d0
        movem.l (%sp)+,%d2-%d4
        rts

| uint32_t bit_sieve(uint8_t *bits, uint32_t nbits)
| The primes below nbits by a sieve of one bit a number (bit k & 7 of byte
| k >> 3, set for composites); returns how many.
        .globl  bit_sieve
bit_sieve:
        movem.l %d2-%d4,-(%sp)
        move.l  16(%sp),%a0
        move.l  20(%sp),%d4
        move.l  %d4,%d1
        addq.l  #7,%d1
        lsr.l   #3,%d1
        move.l  %a0,%a1
        bra.s   2f
1:      clr.b   (%a1)+
2:      subq.l  #1,%d1
        bcc.s   1b
        moveq   #0,%d0
        moveq   #2,%d2
3:      cmp.l   %d4,%d2
        bcc.s   7f
        move.l  %d2,%d1
        lsr.l   #3,%d1
        btst    %d2,(%a0,%d1.l)         | bit number modulo 8 in memory
        bne.s   6f
        addq.l  #1,%d0
        move.l  %d2,%d3
        add.l   %d2,%d3
        bra.s   5f
4:      move.l  %d3,%d1
        lsr.l   #3,%d1
        bset    %d3,(%a0,%d1.l)
        add.l   %d2,%d3
5:      cmp.l   %d4,%d3
        bcs.s   4b
6:      addq.l  #1,%d2
        bra.s   3b
7:      movem.l (%sp)+,%d2-%d4
        rts

| void block_move(uint32_t *dst, const uint32_t *src, uint32_t longs)
| Forward, 48 bytes a MOVEM pair, the rest a long at a time.
        .globl  block_move
block_move:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  48(%sp),%a1
        move.l  52(%sp),%a0
        move.l  56(%sp),%d0
        bra.s   2f
1:      movem.l (%a0)+,%d1-%d7/%a2-%a6
        movem.l %d1-%d7/%a2-%a6,(%a1)
        lea     48(%a1),%a1
2:      sub.l   #12,%d0
        bcc.s   1b
        add.l   #12,%d0
        bra.s   4f
3:      move.l  (%a0)+,(%a1)+
4:      dbra    %d0,3b
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

| void block_move_back(uint32_t *dst, const uint32_t *src, uint32_t longs)
| From the end down, so dst may overlap src from above: MOVEM to -(An).
        .globl  block_move_back
block_move_back:
        movem.l %d2-%d7/%a2-%a6,-(%sp)
        move.l  48(%sp),%a1
        move.l  52(%sp),%a0
        move.l  56(%sp),%d0
        move.l  %d0,%d1
        lsl.l   #2,%d1
        add.l   %d1,%a0
        add.l   %d1,%a1
        bra.s   2f
1:      lea     -48(%a0),%a0
        movem.l (%a0),%d1-%d7/%a2-%a6
        movem.l %d1-%d7/%a2-%a6,-(%a1)
2:      sub.l   #12,%d0
        bcc.s   1b
        add.l   #12,%d0
        bra.s   4f
3:      move.l  -(%a0),-(%a1)
4:      dbra    %d0,3b
        movem.l (%sp)+,%d2-%d7/%a2-%a6
        rts

| uint32_t system_call(uint32_t a, uint32_t b): through TRAP #3, as a
| calculator's programs call its system.
        .globl  system_call
system_call:
        move.l  4(%sp),%d0
        move.l  8(%sp),%d1
        trap    #3
        rts

        .globl  trap3_entry
trap3_entry:
        add.l   %d1,%d0
        rol.l   #5,%d0
        eori.w  #0x5A5A,%d0
        rte
        .section .note.GNU-stack,"",@progbits
