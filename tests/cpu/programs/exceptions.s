# Exceptions and interrupts with the vectors in low memory (MSR IP clear): system calls,
# traps that resume after the trapping instruction, three decrementer interrupts, and an
# external interrupt raised by a store to the test's device at 0xF0000000, which the handler
# lowers again. Counts: r20 system calls, r21 traps, r22 decrementer, r23 external.
    .text
    .org    0x500
external:
    addi    r23, r23, 1
    lis     r9, 0xF000
    li      r10, 0
    stw     r10, 0(r9)              # lower the line
    rfi

    .org    0x700
program:
    addi    r21, r21, 1
    mfsrr0  r9
    addi    r9, r9, 4               # resume after the trap
    mtsrr0  r9
    rfi

    .org    0x900
decrementer:
    addi    r22, r22, 1
    cmpwi   cr7, r22, 3
    bge     cr7, 1f
    li      r9, 50
    mtdec   r9
1:  rfi

    .org    0xC00
syscall:
    addi    r20, r20, 1
    mr      r24, r3
    rfi

    .org    0x1000
main:
    li      r3, 0x42
    sc
    sc
    twi     31, r0, 0
    tweq    r3, r3
    twgt    r3, r3                  # does not trap

    li      r9, 50
    mtdec   r9
    li      r9, 0
    ori     r9, r9, 0x8000
    mtmsr   r9                      # EE on
wait_decrementer:
    cmpwi   r22, 3
    blt     wait_decrementer

    lis     r9, 0xF000
    li      r10, 1
    stw     r10, 0(r9)              # the interrupt is taken after this store
    addi    r25, r25, 1
    li      r9, 0
    mtmsr   r9
    mfmsr   r26
halt:
    b       halt
