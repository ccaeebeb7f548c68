# A SCRIPTS program as a game starts it: a memory move of 10 bytes from 0x2100 to 0x2200, then
# INT, with the SCRIPTS interrupt enabled and the processor's interrupts off. At `stopped` the
# engine has halted; then DSTAT is read twice. Results from 0x2000: +4 the first DSTAT read,
# +8 the second, +0xC ISTAT after them.
    .text
    lis     r31, 0
    ori     r31, r31, 0x2000
    lis     r30, 0
    ori     r30, r30, 0x2400        # the program
    lis     r3, 0x0A00              # move, 10 bytes
    ori     r3, r3, 0x00C0
    stw     r3, 0(r30)
    lis     r3, 0x0021              # from 0x2100
    stw     r3, 4(r30)
    lis     r3, 0x0022              # to 0x2200
    stw     r3, 8(r30)
    li      r3, 0x98                # INT
    stw     r3, 12(r30)
    li      r3, 0
    stw     r3, 16(r30)
    lis     r29, 0xC100
    li      r3, 0x04
    stb     r3, 0x39(r29)           # DIEN: the SCRIPTS interrupt
    lis     r3, 0x0024              # DSP = 0x2400; the last byte starts it
    stw     r3, 0x2C(r29)
stopped:
    nop                             # the test looks at the board here
    lbz     r3, 0x0C(r29)
    stw     r3, 4(r31)
    lbz     r3, 0x0C(r29)
    stw     r3, 8(r31)
    lbz     r3, 0x14(r29)
    stw     r3, 12(r31)
halt:
    b       halt
