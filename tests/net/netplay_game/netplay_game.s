# The netplay game: the mini game of tests/board/mini_game with one more piece of frame work,
# so that what the players press shapes the game's state the way a fighting game's does. Each
# frame it reads both players' controls and the coin and start buttons from the input ports and
# folds them, with the frame number, the versus count and the seed, into a RAM word; it writes
# that word into tile RAM at a place the word itself chooses (so the pages a frame changes depend
# on the inputs); and it sends the sound board an effect while a punch is held and a music
# command on frames 512 modulo 1024.
#
# Everything else is the mini game's, unchanged (see its source for the frame's other work).
#
# RAM data at 0x100000, beyond the mini game's fields:
#   +0x30 the folded word          +0x34 the ports as read: player 1, player 2 << 8, buttons << 16
#   +0x40 the versus count         +0x44 the seed (both written by the host before a match)

    .set    CODE, 0x10000           # the code image's offset in this file
    .set    CODE_LENGTH, 0x4000     # bytes copied, as the descriptor says
    .set    DATA, 0x100000
    .set    SCRIPT, 0x110000

    .text
    .org    0x100
boot:
    lis     r3, 0xFFF1              # source: the code image in ROM
    li      r4, 0                   # destination: RAM 0
    li      r5, CODE_LENGTH / 4
    mtctr   r5
1:  lwz     r6, 0(r3)
    stw     r6, 0(r4)
    addi    r3, r3, 4
    addi    r4, r4, 4
    bdnz    1b
    li      r3, 0
    mtmsr   r3                      # vectors in RAM now, interrupts still off
    li      r3, 0x1000
    mtctr   r3
    bctr

# --- the code image, at RAM 0 once copied ---------------------------------------------------

    .org    CODE + 0x100
reset_vector:
    b       main

    .org    CODE + 0x500
external_interrupt:
    mfcr    r20
    lis     r21, 0xF010
    lbz     r22, 0x18(r21)          # pending sources, low byte
    andi.   r23, r22, 0x02
    beq     1f
    lis     r24, DATA@h             # vertical blank: count it and acknowledge
    lwz     r25, 0(r24)
    addi    r25, r25, 1
    stw     r25, 0(r24)
    li      r23, 0x02
    stb     r23, 0x18(r21)
1:  andi.   r23, r22, 0xFD          # anything else the controller holds
    beq     2f
    stb     r23, 0x18(r21)
2:  lis     r21, 0xC100             # the 53C810: an INT leaves ISTAT bit 0 set
    lbz     r22, 0x14(r21)
    andi.   r23, r22, 0x01
    beq     3f
    lbz     r22, 0x0C(r21)          # reading DSTAT acknowledges
    lis     r24, DATA@h
    lwz     r25, 4(r24)
    addi    r25, r25, 1
    stw     r25, 4(r24)
3:  lis     r21, 0xC200             # the DMA: status bit 0 at the end of a copy
    lbz     r22, 0x0C(r21)
    andi.   r23, r22, 0x01
    beq     4f
    li      r23, 1
    stb     r23, 0x0D(r21)          # acknowledge
    lis     r24, DATA@h
    lwz     r25, 8(r24)
    addi    r25, r25, 1
    stw     r25, 8(r24)
4:  mtcrf   0xFF, r20
    rfi

    .org    CODE + 0x900
decrementer_interrupt:
    lis     r20, 0x7FFF             # keep it far away
    mtdec   r20
    rfi

    .org    CODE + 0x1000
main:
    lis     r1, 0x7F                # stack at 0x7F0000
    lis     r31, DATA@h
    lis     r3, 0xF118              # toggle line 300, stored as the chipset reads it: 0x2C010000
    lis     r4, 0x2C01
    stw     r4, 8(r3)
    li      r3, 0
    bl      ee_read
    stw     r3, 0x10(r31)
    li      r3, 1
    bl      ee_read
    stw     r3, 0x14(r31)
    bl      ee_enable
    lis     r3, 0xF080              # PCI: the 53C810's base address register
    lis     r4, 0x1070              # register 0x10 of device 14
    stw     r4, 0x0CF8(r3)
    lis     r3, 0xF0C0
    li      r4, 0xC0                # its registers appear at 0xC0000000 as well
    stw     r4, 0x0CFC(r3)
    lis     r3, 0xC000
    li      r4, 0x04                # SCRIPTS interrupts on
    stb     r4, 0x39(r3)
    lis     r3, 0xC200
    li      r4, 1                   # DMA: interrupt at the end of a copy
    stb     r4, 0x0E(r3)
    lis     r3, 0xF010
    li      r4, 0x02                # the vertical blank
    stb     r4, 0x14(r3)
    mfmsr   r3
    ori     r3, r3, 0x8000          # EE
    mtmsr   r3
    li      r29, 0
idle:
    lwz     r30, 0(r31)             # spin until the handler counts a frame
    cmpw    r30, r29
    beq     idle
    mr      r29, r30
    bl      frame_work
    b       idle

# The work of one frame; r30 = the frame number.
frame_work:
    mflr    r19
    lwz     r3, 0x1C(r31)
    addi    r3, r3, 1
    stw     r3, 0x1C(r31)
    bl      fold_inputs
    rlwinm  r5, r30, 2, 22, 29      # (frame AND 0xFF) x 4
    lis     r4, 0xF100              # tile RAM
    stwx    r30, r4, r5
    lis     r4, 0x8C00              # culling RAM
    stwx    r30, r4, r5
    lis     r4, 0x8E00              # culling RAM (high): waits when written after the toggle line
    stwx    r30, r4, r5
    lis     r4, 0x9800              # polygon RAM: likewise
    stwx    r30, r4, r5
    bl      scsi_copy
    andi.   r3, r30, 7
    bne     1f
    bl      dma_copy
1:  andi.   r3, r30, 15
    cmpwi   r3, 8
    bne     2f
    bl      send_texture
2:  andi.   r3, r30, 15
    bne     3f
    bl      vrom_texture
3:  andi.   r3, r30, 63
    bne     4f
    bl      ee_update
4:  mtlr    r19
    blr

# The players' inputs folded into the word at +0x30: rotate by 7, XOR the ports, add the frame,
# the versus count and the seed; the word, stored into tile RAM at 0x400 + its bits 8-15 x 4.
fold_inputs:
    lis     r12, 0xF004
    li      r4, 0                   # port 0 bit 0 clear: port 4 shows the buttons
    stb     r4, 0(r12)
    lbz     r5, 4(r12)              # coin and start, active low
    li      r4, 0x01
    stb     r4, 0(r12)
    lbz     r6, 8(r12)              # player 1's controls, active low
    lbz     r7, 12(r12)             # player 2's
    slwi    r7, r7, 8
    or      r6, r6, r7
    slwi    r5, r5, 16
    or      r6, r6, r5
    stw     r6, 0x34(r31)
    lwz     r3, 0x30(r31)
    rotlwi  r3, r3, 7
    xor     r3, r3, r6
    add     r3, r3, r30
    lwz     r4, 0x40(r31)
    add     r3, r3, r4
    lwz     r4, 0x44(r31)
    xor     r3, r3, r4
    stw     r3, 0x30(r31)
    rlwinm  r5, r3, 26, 22, 29      # (word >> 8 AND 0xFF) x 4
    addi    r5, r5, 0x400
    lis     r4, 0xF100
    stwx    r3, r4, r5
    lis     r4, 0xF008              # the sound board's command port
    andi.   r5, r6, 0x0101          # a punch held (bit 0 of either player's byte, active low)
    cmpwi   r5, 0x0101
    beq     1f
    li      r5, 0xA0                # an effect: 0xA0, 0x11, frame AND 0x7F
    stb     r5, 0(r4)
    li      r5, 0x11
    stb     r5, 0(r4)
    andi.   r5, r30, 0x7F
    stb     r5, 0(r4)
1:  andi.   r5, r30, 1023
    cmpwi   r5, 512
    bne     2f
    li      r5, 0xA0                # music: 0xA0, 0x20, 0x01
    stb     r5, 0(r4)
    li      r5, 0x20
    stb     r5, 0(r4)
    li      r5, 0x01
    stb     r5, 0(r4)
2:  blr

# A SCRIPTS program in RAM: a memory move of the 16 counter bytes, then INT.
scsi_copy:
    lis     r3, SCRIPT@h
    lis     r4, 0x1000              # move, 16 bytes: the little-endian word 0xC0000010
    ori     r4, r4, 0x00C0
    stw     r4, 0(r3)
    li      r4, 0x1000              # from 0x100000
    stw     r4, 4(r3)
    lis     r4, 0x0001              # to 0x100100
    ori     r4, r4, 0x1000
    stw     r4, 8(r3)
    li      r4, 0x98                # INT
    stw     r4, 12(r3)
    li      r4, 0
    stw     r4, 16(r3)
    lis     r5, 0xC100
    li      r4, 0x1100              # DSP = 0x110000; its last byte starts the engine
    stw     r4, 0x2C(r5)
    blr

# 64 words from 0x100000 to 0x100200 (DMA registers take little-endian words).
dma_copy:
    lis     r5, 0xC200
    li      r4, 0x1000
    stw     r4, 0(r5)
    lis     r4, 0x0002
    ori     r4, r4, 0x1000
    stw     r4, 4(r5)
    lis     r4, 0x4000              # 64 words: starts the copy
    stw     r4, 8(r5)
    blr

# A 16-bit 32 x 32 texture without mip levels at x = 32 x ((frame >> 4) AND 63), y = 32.
send_texture:
    lis     r5, 0x9400
    lis     r4, 0x0C10              # length 0x100C: the next packet 514 words on
    stw     r4, 0(r5)
    rlwinm  r6, r30, 28, 26, 31
    ori     r6, r6, 0x80            # header 0x01800080 + x / 32, little-endian
    slwi    r6, r6, 24
    ori     r6, r6, 0x8001
    stw     r6, 0(r5)
    li      r7, 512
    mtctr   r7
    li      r8, 0
1:  add     r9, r8, r30
    stw     r9, 0(r5)
    addi    r8, r8, 0x101
    bdnz    1b
    lis     r5, 0x8800              # flush
    stw     r8, 0(r5)
    lwz     r3, 0x28(r31)
    addi    r3, r3, 1
    stw     r3, 0x28(r31)
    blr

# The packets in video ROM: word 0 (8-bit) on frames 0 mod 32, word 0x200 (mip levels) on 16 mod 32.
vrom_texture:
    li      r4, 0
    andi.   r3, r30, 16
    beq     1f
    lis     r4, 0x0002              # word 0x200, little-endian
1:  lis     r5, 0x9000
    stw     r4, 0(r5)
    lis     r5, 0x8800
    stw     r4, 0(r5)
    blr

# --- the EEPROM, bit by bit through input port 0 (CS 0x40, CLK 0x80, DI 0x20) and port 4 -------

# One clock with DI = r3; returns the data-out bit after the rising edge in r3.
ee_bit:
    lis     r12, 0xF004
    slwi    r11, r3, 5
    ori     r11, r11, 0x41          # CS, and port 4 shows the EEPROM
    stb     r11, 0(r12)
    ori     r11, r11, 0x80
    stb     r11, 0(r12)             # rising edge
    lbz     r3, 4(r12)
    rlwinm  r3, r3, 27, 31, 31
    blr

ee_deselect:
    lis     r12, 0xF004
    li      r11, 0x01
    stb     r11, 0(r12)
    blr

# Sends the low r6 bits of r5, most significant first.
ee_send:
    mflr    r17
1:  addi    r6, r6, -1
    srw     r3, r5, r6
    andi.   r3, r3, 1
    bl      ee_bit
    cmpwi   r6, 0
    bne     1b
    mtlr    r17
    blr

# r3 = the word at address r3.
ee_read:
    mflr    r18
    bl      ee_deselect
    ori     r5, r3, 0x180           # start, READ 10, address
    li      r6, 9
    bl      ee_send
    li      r8, 16
    li      r9, 0
1:  li      r3, 0
    bl      ee_bit
    slwi    r9, r9, 1
    or      r9, r9, r3
    addi    r8, r8, -1
    cmpwi   r8, 0
    bne     1b
    bl      ee_deselect
    mr      r3, r9
    mtlr    r18
    blr

ee_enable:
    mflr    r18
    bl      ee_deselect
    li      r5, 0x130               # start, 00, 11: EWEN
    li      r6, 9
    bl      ee_send
    bl      ee_deselect
    mtlr    r18
    blr

# Writes r4 to the word at address r3 and waits until the part is ready.
ee_write:
    mflr    r18
    bl      ee_deselect
    ori     r5, r3, 0x140           # start, WRITE 01, address, then 16 data bits
    slwi    r5, r5, 16
    or      r5, r5, r4
    li      r6, 25
    bl      ee_send
    bl      ee_deselect
    lis     r12, 0xF004
    li      r11, 0x41               # CS high, no clock: poll the ready bit
    stb     r11, 0(r12)
    li      r8, 20
1:  lbz     r3, 4(r12)
    andi.   r3, r3, 0x20
    bne     2f
    addi    r8, r8, -1
    cmpwi   r8, 0
    bne     1b
2:  bl      ee_deselect
    mtlr    r18
    blr

# Word 2 gets the frame number, then is read back.
ee_update:
    mflr    r16
    li      r3, 2
    andi.   r4, r30, 0xFFFF
    bl      ee_write
    li      r3, 2
    bl      ee_read
    stw     r3, 0x18(r31)
    lwz     r3, 0x0C(r31)
    addi    r3, r3, 1
    stw     r3, 0x0C(r31)
    mtlr    r16
    blr

# The image ends at the code length; code past it makes this an error (.org cannot go back).
    .org    CODE + CODE_LENGTH
