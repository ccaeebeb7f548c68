| Fills 256 bytes at 0x4000 with MOVEM.L to -(A0), copies them to 0x5000 with MOVEM.L from (A0)+
| and to (A1), then copies a 7-byte text byte by byte to the odd address 0x5101; each loop is
| counted by DBF.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    move.l  #0x00010203,%d0
    move.l  #0x04050607,%d1
    move.l  #0x08090a0b,%d2
    move.l  #0x0c0d0e0f,%d3
    move.l  #0x10111213,%d4
    move.l  #0x14151617,%d5
    move.l  #0x18191a1b,%d6
    movea.l #0x1c1d1e1f,%a1
    lea     0x4100.w,%a0
    moveq   #7,%d7              | 8 passes of 32 bytes
fill:
    movem.l %d0-%d6/%a1,-(%a0)
    dbf     %d7,fill
    lea     0x5000.w,%a1
    moveq   #7,%d7
copy:
    movem.l (%a0)+,%d0-%d6/%a2
    movem.l %d0-%d6/%a2,(%a1)
    lea     32(%a1),%a1
    dbf     %d7,copy
    lea     text(%pc),%a0
    lea     0x5101.w,%a1
    moveq   #6,%d7
bytes:
    move.b  (%a0)+,(%a1)+
    dbf     %d7,bytes
done:
    stop    #0x2700
text:
    .ascii  "QUAZAR3"
