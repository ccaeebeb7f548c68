| 64-bit arithmetic: a sum of two register pairs with ADD.L and ADDX.L, a difference of two
| numbers in memory with a SUBX.L chain through -(An), and a byte-wide sum with ADDX.B in a
| DBRA loop. The results stay where they were formed, the flags of each go to 0x3010 on.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    move.l  #0x89abcdef,%d0     | D1:D0 = 0x0123456789abcdef
    move.l  #0x01234567,%d1
    move.l  #0xfedcba98,%d2     | D3:D2 = 0x7edcba98fedcba98
    move.l  #0x7edcba98,%d3
    add.l   %d2,%d0
    addx.l  %d3,%d1
    move.w  %sr,(0x3010).w

    sub.l   %d2,%d0             | and back again
    subx.l  %d3,%d1
    move.w  %sr,(0x3012).w

    lea     (minuend + 8).w,%a1
    lea     (subtrahend + 8).w,%a0
    move.w  #0x0004,%ccr        | X clear, Z set: Z stays only while every part is zero
    subx.l  -(%a0),-(%a1)
    subx.l  -(%a0),-(%a1)
    move.w  %sr,(0x3014).w

    lea     (addend + 8).w,%a0
    lea     (sum + 8).w,%a1
    moveq   #7,%d7
    move.w  #0x0004,%ccr
1:  addx.b  -(%a0),-(%a1)
    dbra    %d7,1b
    move.w  %sr,(0x3016).w
    stop    #0x2700

    .org    0x2000
minuend:
    .long   0x00000002, 0x00000000
subtrahend:
    .long   0x00000001, 0xffffffff
addend:
    .long   0x00ffffff, 0xffffffff
sum:
    .long   0x00000000, 0x00000001
