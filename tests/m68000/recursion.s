| A routine that calls itself to a depth of 5 through JSR, each call with a LINK frame that keeps
| its depth. It records the depth in the buffer at 0x6000 on the way down and again on the way
| back up, after restoring it from its frame.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    lea     0x6000.w,%a5
    moveq   #5,%d0
    jsr     walk(%pc)
done:
    stop    #0x2700
walk:
    link    %a6,#-4
    move.l  %d0,-4(%a6)
    move.w  %d0,(%a5)+
    dbf     %d0,deeper
    bra.s   back
deeper:
    jsr     walk(%pc)
back:
    move.l  -4(%a6),%d0
    move.w  %d0,(%a5)+
    unlk    %a6
    rts
