        .section .note.GNU-stack,"",@progbits
| A grey test image, built in variants as a game would make its greys: the
| planes hold horizontal bands, band b lit in plane i when bit i of b is
| set, and an interrupt moves the LCD address from plane to plane.
|   PLANES 2: four bands over 32 rows, the light plane shown 1 in 3
|             interrupts and the dark one 2 in 3; PLANES 3: eight bands over
|             16 rows, planes shown 1, 2 and 4 in 7.
|   LEVEL    the interrupt level that flips (1 the keyboard's, 5 the timer)
|   PHASE    where in its cycle the first interrupt finds it
|   ONCE     non-zero: one move from plane 0 to plane 1 after that many
|            interrupts, then none (a picture that changes once)
|   MISS     non-zero: every MISS wake-ups, all levels masked for longer
|            than one level-1 interval, so that the game misses a flip
#include "../../firmware/start.inc"

#ifndef PHASE
#define PHASE 0
#endif
#ifndef ONCE
#define ONCE 0
#endif
#ifndef MISS
#define MISS 0
#endif
#if PLANES == 2
#define BAND_ROWS 32
#define CYCLE 3
#else
#define BAND_ROWS 16
#define CYCLE 7
#endif
| Plane i at PLANE_BASE + 0x1000 * i; the timer's level 5 every fifth tick.
#define PLANE_BASE 0x10000
#define LCD_PORTS 0x600010
#define TIMER_PORT 0x600017
#define TIMER_RELOAD 0xFC

4:      move.l  #ignore,%d0
        move.w  #0x60,%a0
        moveq   #7,%d1
1:      move.l  %d0,(%a0)+                | levels 0-7: nothing to do
        dbra    %d1,1b
        move.l  #flip,0x60+4*LEVEL

| Plane i, row y: 30 bytes of 0xFF when bit i of y / BAND_ROWS is set.
        moveq   #0,%d2                    | plane
        move.l  #PLANE_BASE,%a0
2:      moveq   #0,%d3                    | row
3:      move.w  %d3,%d4
        divu.w  #BAND_ROWS,%d4            | the band, in the low word
        moveq   #0,%d5
        btst    %d2,%d4
        beq.s   5f
        moveq   #-1,%d5
5:      moveq   #29,%d1
6:      move.b  %d5,(%a0)+
        dbra    %d1,6b
        addq.w  #1,%d3
        cmpi.w  #128,%d3
        bne.s   3b
        lea     0x1000-3840(%a0),%a0
        addq.w  #1,%d2
        cmpi.w  #PLANES,%d2
        bne.s   2b

        move.w  #PHASE,position
        clr.w   flips
        move.w  #PHASE,%d0
        bsr     show
        move.b  #TIMER_RELOAD,TIMER_PORT
        move.w  #0x2000,%sr
7:      stop    #0x2000
#if MISS
        addq.w  #1,wakes
        cmpi.w  #MISS,wakes
        bne.s   7b
        clr.w   wakes
        move.w  #0x2700,%sr
        move.w  #3000,%d0                 | over 2564 instructions: a level-1 request is dropped
1:      dbra    %d0,1b
        move.w  #0x2000,%sr
#endif
        bra.s   7b

| The plane of cycle position d0 onto the LCD, with one word write as
| games do.
show:
        lea     sequence,%a0
        moveq   #0,%d1
        move.b  (%a0,%d0.w),%d1
        lsl.w   #8,%d1
        lsl.w   #1,%d1                    | 0x1000 bytes a plane, in units of 8
        addi.w  #PLANE_BASE/8,%d1
        move.w  %d1,LCD_PORTS
        rts

flip:
        movem.l %d0-%d1/%a0,-(%sp)
#if ONCE
        addq.w  #1,flips
        cmpi.w  #ONCE,flips
        bne.s   9f
        move.w  #(PLANE_BASE+0x1000)/8,LCD_PORTS
#else
        move.w  position,%d0
        addq.w  #1,%d0
        cmpi.w  #CYCLE,%d0
        bcs.s   8f
        moveq   #0,%d0
8:      move.w  %d0,position
        bsr     show
#endif
9:      movem.l (%sp)+,%d0-%d1/%a0
ignore:
        rte

| Which plane each interrupt of the cycle shows: the light plane once, the
| dark twice; for eight levels the darkest four times, spread as games do.
sequence:
#if PLANES == 2
        .byte   0, 1, 1
#else
        .byte   2, 1, 2, 0, 2, 1, 2
#endif
        .even

        .bss
position: .space 2
flips:  .space 2
wakes:  .space 2
