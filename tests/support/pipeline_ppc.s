# A few instructions whose encodings are known, and a word holding its own address, which
# shows where the image was placed.
    .text
start:
    li      r3, 1
    addi    r4, r3, 2
    lwz     r5, 8(r1)
    rlwinm  r6, r7, 8, 0, 23
    fadd    f1, f2, f3
    blr
self:
    .long   self
    .data
tail:
    .long   0x12345678
