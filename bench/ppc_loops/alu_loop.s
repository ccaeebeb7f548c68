# Integer work of the kind the game's code is made of: adds, logic, a rotate, a shift, a
# compare and a conditional branch back.
    .text
start:
    lis     r3, 0x1234
    ori     r3, r3, 0x5678
    li      r4, 0
    li      r5, 1
loop:
    addi    r4, r4, 1
    add     r6, r4, r5
    xor     r7, r6, r3
    rlwinm  r8, r7, 3, 0, 28
    subf    r9, r8, r6
    or.     r10, r9, r4
    srawi   r11, r10, 2
    cmpw    r11, r5
    bne     loop
    b       loop
