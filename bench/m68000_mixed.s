| A mixed load for the 68000 benchmark, shaped like a sound driver's inner loop: each pass over
| a buffer of 64 words scales a sample with MULS, folds it with DIVU, and mixes moves, ALU
| operations, shifts, bit tests, Scc and branches. It runs forever.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    lea     0x2000,%a0
    moveq   #0,%d6
pass:
    move.w  #63,%d7
    movea.l %a0,%a1
sample:
    move.w  (%a1),%d0
    muls.w  #0x6a3f,%d0         | the volume
    asr.l   #8,%d0
    add.w   %d6,%d0
    move.w  %d0,(%a1)+
    move.l  %d0,%d1
    andi.w  #0x7fff,%d1
    divu.w  #113,%d1
    eor.w   %d1,%d6
    lsl.w   #1,%d6
    cmp.w   #0x4000,%d6
    bls.s   low
    sub.w   #0x3000,%d6
low:
    btst    #3,%d6
    sne     %d2
    tst.b   %d2
    beq.s   even
    addq.w  #1,%d6
even:
    dbra    %d7,sample
    bra     pass
