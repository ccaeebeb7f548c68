# Control flow end to end: a recursive function with stack frames, a counted loop, a jump
# table through CTR, a data-dependent loop, and a string copy. Results go to 0x7000 up; the
# program ends in a branch to itself.
    .text
start:
    lis     r1, 0x10                # stack at 0x100000, growing down
    li      r30, 0x7000

    li      r3, 15
    bl      fib
    stw     r3, 0(r30)              # fib(15) = 610

    li      r4, 100
    mtctr   r4
    li      r5, 0
sum:
    mfctr   r6
    add     r5, r5, r6
    bdnz    sum
    stw     r5, 4(r30)              # 1 + ... + 100 = 5050

    li      r7, 0
    li      r8, 0
next_case:
    lis     r9, table@ha
    addi    r9, r9, table@l
    slwi    r10, r7, 2
    lwzx    r11, r9, r10
    mtctr   r11
    bctr
case0:
    addi    r8, r8, 1
    b       joined
case1:
    addi    r8, r8, 10
    b       joined
case2:
    addi    r8, r8, 100
    b       joined
case3:
    addi    r8, r8, 1000
joined:
    addi    r7, r7, 1
    cmpwi   r7, 4
    blt     next_case
    stw     r8, 8(r30)              # 1111

    li      r3, 27
    li      r4, 0
collatz:
    cmpwi   r3, 1
    beq     collatz_done
    andi.   r5, r3, 1
    beq     even
    mulli   r3, r3, 3
    addi    r3, r3, 1
    b       counted
even:
    srawi   r3, r3, 1
counted:
    addi    r4, r4, 1
    b       collatz
collatz_done:
    stw     r4, 12(r30)             # 111 steps from 27

    lis     r20, message@ha
    addi    r20, r20, message@l
    addi    r21, r30, 16
    li      r22, 11
    mtxer   r22
    lswx    r5, 0, r20
    stswx   r5, 0, r21              # "hello world" at 0x7010
halt:
    b       halt

# r3 = fib(r3), recursively, with a frame that keeps LR, r31 and the first result.
fib:
    cmpwi   r3, 2
    blt     fib_small
    mflr    r0
    stwu    r1, -16(r1)
    stw     r0, 20(r1)
    stw     r31, 12(r1)
    mr      r31, r3
    addi    r3, r3, -1
    bl      fib
    stw     r3, 8(r1)
    addi    r3, r31, -2
    bl      fib
    lwz     r4, 8(r1)
    add     r3, r3, r4
    lwz     r31, 12(r1)
    lwz     r0, 20(r1)
    mtlr    r0
    addi    r1, r1, 16
fib_small:
    blr

    .balign 4
table:
    .long   case0, case1, case2, case3
message:
    .ascii  "hello world"
