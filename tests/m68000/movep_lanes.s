| MOVEP into the two byte lanes of one block of words, at even and odd addresses, and back.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    move.l  #0x11223344,%d0
    move.l  #0x55667788,%d1
    lea     0x6000.w,%a0
    movep.l %d0,0(%a0)          | the upper lane of 0x6000-0x6006
    movep.l %d1,1(%a0)          | the lower lane
    movep.w %d0,9(%a0)          | the lower lane of 0x6008 and 0x600a
    movep.l 0(%a0),%d2
    movep.l 1(%a0),%d3
    move.l  #0xaaaaaaaa,%d4
    movep.w 8(%a0),%d4          | the upper lane there is still 0
done:
    stop    #0x2700
