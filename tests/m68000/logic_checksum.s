| A checksum of sixteen words: each word EORed into D0, which then turns left by one bit (LSL and
| an ORI of the bit that fell out). The sum, a masked copy and an EOR into memory go to 0x3000.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    lea     (words).w,%a0
    moveq   #0,%d0
    moveq   #15,%d7
1:  move.w  (%a0)+,%d1
    eor.w   %d1,%d0
    lsl.w   #1,%d0
    bcc.s   2f
    ori.w   #1,%d0
2:  dbra    %d7,1b
    move.w  %d0,(0x3000).w
    move.w  %d0,%d2
    andi.w  #0x0ff0,%d2
    move.w  %d2,(0x3002).w
    move.w  #0x5555,(0x3004).w
    eor.w   %d0,(0x3004).w
    or.l    #0x80000000,%d0
    and.l   (mask).w,%d0
    move.l  %d0,(0x3008).w
    move.w  %sr,(0x3006).w
    stop    #0x2700

    .org    0x2000
words:
    .word   0x1234, 0x5678, 0x9abc, 0xdef0, 0x0f0f, 0xf0f0, 0x8001, 0x7ffe
    .word   0x0000, 0xffff, 0x1111, 0x2222, 0x4444, 0x8888, 0xa5a5, 0x5a5a
mask:
    .long   0xffff7fff
