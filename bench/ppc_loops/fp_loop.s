# Floating point: double and single arithmetic, a multiply-add, a divide, a compare, and a
# store and load of a double; the operands are reloaded each time round so they stay normal.
    .text
start:
    lis     r3, constants@ha
    addi    r3, r3, constants@l
    lis     r4, 0x10            # scratch at 0x100000
loop:
    lfd     f1, 0(r3)
    lfd     f2, 8(r3)
    fadd    f3, f1, f2
    fmul    f4, f3, f1
    fmadd   f5, f4, f2, f3
    fsub    f6, f5, f4
    fdiv    f7, f6, f2
    fmuls   f8, f7, f1
    fadds   f9, f8, f2
    stfd    f9, 0(r4)
    lfd     f10, 0(r4)
    fcmpu   cr1, f10, f1
    blt     cr1, loop
    b       loop
    .balign 8
constants:
    .double 1.25
    .double 3.5
