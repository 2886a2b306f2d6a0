| Start-up of the benchmark image. Runs with every interrupt masked and
| stops with them masked when done, D0 holding the checksum. Any exception
| but TRAP #3 stops it early with 0xBAD000VV in D0 (VV the vector), which
| no checksum test accepts.
#include "../start.inc"
        | The vectors in RAM: 2 to 63 a stop each, the rest the last one.
4:      lea     8,%a0
        move.l  #stops,%d1
        moveq   #61,%d0
5:      move.l  %d1,(%a0)+
        addq.l  #8,%d1
        dbra    %d0,5b
        subq.l  #8,%d1
        move.w  #255-64,%d0
6:      move.l  %d1,(%a0)+
        dbra    %d0,6b
        move.l  #trap3_entry,0x8C
        jsr     bench_main
7:      stop    #0x2700
        bra.w   7b

        .set    vector, 2
stops:
        .rept   62
        move.w  #vector,%d0             | 4 bytes
        bra.w   stopped                 | 4 bytes
        .set    vector, vector+1
        .endr
stopped:
        or.l    #0xBAD00000,%d0
        and.l   #0xBAD0FFFF,%d0
        lea     __stack_top,%sp
        bra.w   7b
        .section .note.GNU-stack,"",@progbits
