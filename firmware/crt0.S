        .section .note.GNU-stack,"",@progbits
| Start-up code and exception entry points of the pocket92 firmware.
#include "start.inc"
4:      bsr     install_vectors
        jsr     firmware_main
5:      stop    #0x2700
        bra.s   5b

| The vector table in RAM: every exception goes to the fault handler except
| the ones we serve. Vectors 0 and 1 are a reset's stack pointer and start
| address, so a reset through RAM starts the firmware again.
install_vectors:
        sub.l   %a0,%a0
        move.l  #__stack_top,(%a0)+
        move.l  #_start,(%a0)+
        move.w  #FAULT_STUBS-1,%d0      | vectors 2-63: a stub each
        move.l  #fault_stubs,%d1
1:      move.l  %d1,(%a0)+
        addq.l  #8,%d1
        dbra    %d0,1b
        move.w  #255-64,%d0             | the rest share one
        move.l  #fault_stubs+8*(FAULT_STUBS-1),%d1
2:      move.l  %d1,(%a0)+
        dbra    %d0,2b
        move.l  #ignore_entry,0x60      | 24 spurious interrupt
        move.l  #irq1_entry,0x64        | 25 level 1: keyboard scan
        move.l  #ignore_entry,0x68      | 26 level 2
        move.l  #ignore_entry,0x6C      | 27 level 3
        move.l  #irq4_entry,0x70        | 28 level 4: link
        move.l  #irq5_entry,0x74        | 29 level 5: timer
        move.l  #irq6_entry,0x78        | 30 level 6: ON key
        move.l  #ignore_entry,0x7C      | 31 level 7
        rts

| The C handlers may use the registers the calling convention lets them
| clobber; those are saved here.
        .macro  entry name, handler
        .globl  \name
\name:
        movem.l %d0-%d1/%a0-%a1,-(%sp)
        jsr     \handler
        movem.l (%sp)+,%d0-%d1/%a0-%a1
        rte
        .endm

| The keyboard scan, 400 times a second: while no key is down or changing
| and the ON key is up, one read of all rows is the whole scan. A count
| reload of the timer on this tick is the clock's, and goes to the C side.
| The grey test card moves the LCD address first, on every interrupt.
        .globl  irq1_entry
irq1_entry:
        addq.l  #1,scan_count
        tst.b   grey_card_on
        beq.s   0f
        movem.l %d0-%d1/%a0-%a1,-(%sp)
        jsr     grey_card_flip
        movem.l (%sp)+,%d0-%d1/%a0-%a1
0:      tst.b   keys_active
        bne.s   1f
        tst.b   on_down
        bne.s   1f
        cmpi.b  #57,0x600017            | the timer's reload value, TIMER_RELOAD
        beq.s   1f
        move.b  #0xFC,0x600018          | every row selected
        clr.b   0x600019
        cmpi.b  #0xFF,0x60001B          | and no column down
        bne.s   1f
        rte
1:      movem.l %d0-%d1/%a0-%a1,-(%sp)
        jsr     on_irq1
        movem.l (%sp)+,%d0-%d1/%a0-%a1
        rte

        entry   irq4_entry, on_irq4
        entry   irq5_entry, on_irq5
        entry   irq6_entry, on_irq6

| An exception that should never happen: show its vector and where it
| happened, then stop. Each stub is 8 bytes and pushes its vector number.
        .equ    FAULT_STUBS, 62
fault_stubs:
        .set    vector, 2
        .rept   FAULT_STUBS
        move.w  #vector,-(%sp)
        bra.w   fault_common
        .set    vector, vector+1
        .endr

fault_common:
        move.w  #0x2700,%sr
        moveq   #0,%d0
        move.w  (%sp)+,%d0              | the vector
        move.l  2(%sp),%d1              | PC: this machine pushes the short
                                        | frame for address errors too
        lea     __stack_top,%sp
        move.l  %d1,-(%sp)
        move.l  %d0,-(%sp)
        jsr     on_fault
6:      stop    #0x2700
        bra.s   6b

ignore_entry:
        rte

| Sleeps with all levels enabled until an interrupt left work for the main
| loop, or a link byte waits that raised no interrupt (link_service).
        .globl  wait_for_work
wait_for_work:
1:      stop    #0x2000
        tst.b   main_work
        bne.s   2f
        btst    #5,0x60000D             | a link byte waiting
        beq.s   1b
2:      clr.b   main_work
        rts
