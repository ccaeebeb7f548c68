# Control flow: data-dependent conditional branches, a call and return through LR, and an
# indirect call through CTR.
    .text
start:
    li      r4, 0
    lis     r8, func2@ha
    addi    r8, r8, func2@l
loop:
    addi    r4, r4, 1
    andi.   r5, r4, 3
    beq     skip1
    addi    r6, r6, 1
skip1:
    bl      func1
    cmpwi   cr1, r5, 2
    bgt     cr1, skip2
    addi    r7, r7, 1
skip2:
    mtctr   r8
    bctrl
    b       loop
func1:
    addi    r9, r9, 1
    blr
func2:
    cmplwi  r5, 1
    bnelr
    addi    r10, r10, 1
    blr
