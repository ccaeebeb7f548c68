# PCI configuration and the clock as a game reaches them. Results from 0x2000:
#   +0x00 the 53C810's register 0 at 0xC0000000 before it is mapped there (all ones)
#   +0x04 the same after its base address register was written with 0xC0
#   +0x08 device 13's identification word; +0x0C device 14's; +0x10 device 16's
#   +0x14 the bridge's own first word (device 0, register 0); +0x18 its 16-bit half at 0xCFE
#   +0x1C the bridge's word at register 0x40 after a 32-bit write of 0xA1B2C3D4 there
#   +0x20 the thirteen clock digits, a byte each
    .text
    lis     r31, 0
    ori     r31, r31, 0x2000
    lis     r29, 0xF080             # configuration address
    lis     r30, 0xF0C0             # configuration data
    lis     r28, 0xC000

    lwz     r3, 0(r28)
    stw     r3, 0x00(r31)
    lis     r3, 0x1070              # device 14, register 0x10
    stw     r3, 0x0CF8(r29)
    li      r3, 0xC0
    stw     r3, 0x0CFC(r30)
    lwz     r3, 0(r28)
    stw     r3, 0x04(r31)

    lis     r3, 0x0068              # device 13, register 0
    stw     r3, 0x0CF8(r29)
    lwz     r3, 0x0CFC(r30)
    stw     r3, 0x08(r31)
    lis     r3, 0x0070              # device 14
    stw     r3, 0x0CF8(r29)
    lwz     r3, 0x0CFC(r30)
    stw     r3, 0x0C(r31)
    lis     r3, 0x0080              # device 16
    stw     r3, 0x0CF8(r29)
    lwz     r3, 0x0CFC(r30)
    stw     r3, 0x10(r31)
    li      r3, 0                   # device 0, register 0
    stw     r3, 0x0CF8(r29)
    lwz     r3, 0x0CFC(r30)
    stw     r3, 0x14(r31)
    lhz     r3, 0x0CFE(r30)
    stw     r3, 0x18(r31)
    lis     r3, 0x4000              # device 0, register 0x40
    stw     r3, 0x0CF8(r29)
    lis     r3, 0xA1B2
    ori     r3, r3, 0xC3D4
    stw     r3, 0x0CFC(r30)
    lwz     r3, 0x0CFC(r30)
    stw     r3, 0x1C(r31)

    lis     r29, 0xF014             # the clock: digit n at byte 4 x n
    li      r4, 13
    mtctr   r4
    li      r5, 0
    addi    r6, r31, 0x20
1:  lbzx    r3, r29, r5
    stb     r3, 0(r6)
    addi    r5, r5, 4
    addi    r6, r6, 1
    bdnz    1b
halt:
    b       halt
