# The mini game: a small program for the Tarsus board in the shape of the real one. A boot
# program in the fixed ROM copies the code image to RAM 0 (its exception vectors with it),
# switches the vectors to RAM and starts it. The code image enables the vertical-blank
# interrupt, counts frames in its interrupt handler and idles in a spin loop; after each
# vertical blank it writes tile RAM and the display lists, runs a SCRIPTS copy and, on some
# frames, a DMA copy, texture packets through the FIFO and from video ROM, and an EEPROM write.
#
# Linked at 0xFFF00000: the boot lies at 0xFFF00100 (the reset address), the code image at
# 0xFFF10000 (code offset 0x710000 in the fixed ROM).
#
# RAM data at 0x100000 (the descriptor's header names every field):
#   +0x00 vertical blanks counted      +0x04 SCRIPTS interrupts      +0x08 DMA interrupts
#   +0x0C EEPROM updates               +0x10 EEPROM word 0 at boot   +0x14 EEPROM word 1 at boot
#   +0x18 EEPROM word 2 read back      +0x1C frames worked           +0x20 the debug word
#   +0x28 FIFO packets sent            +0x100 the SCRIPTS copy of +0x00-0x0F
#   +0x200 the DMA copy of +0x00-0xFF
# The SCRIPTS program is built at 0x110000; the stack is at 0x7F0000.
#
# Assembled with SOUND_COMMANDS defined (the sound variant), every frame's work begins by sending
# one command byte to the sound board: 0x01 (the test sound driver's music) on frames 0 mod 32,
# otherwise 0x40 + (frame AND 31), which the driver only counts and logs.
#
# Assembled with PICTURE defined as well (the sound variant), the game shows a picture: before
# the interrupts are on it writes a palette, four tiles and two name tables (a checkerboard of
# blue squares in layer 3 behind, a yellow frame in layer 1 in front), and every frame, after the
# frame's own writes into the 3D memories, it writes again one viewport, its tables and one model
# (a red diamond in the middle of the screen) from the lists at 0xFFF20000. Its image holds a
# select screen's mode bytes at RAM 0x3F00 (see select_state).
#
# Assembled with MATCH and PICTURE defined (the match variant, without the sound commands), it
# plays one round for two players over the frames it works: both sides are in the game until frame MATCH_FRAMES, which decides
# the round for the player who held Punch on more frames (player 1 on a tie); from then on only
# the winner is in the game and has won one round. Its scene bytes at DATA + 0x30 hold player
# 1's and player 2's rounds won and the sides in the game (bit 0 player 1, bit 1 player 2);
# the punch counts are at DATA + 0x34 and + 0x38 and its frame count at + 0x3C. The sides in the
# game are also bits 4 (player 1) and 5 (player 2) of the byte at DATA + 0x9F, where the online
# driver reads who is in the game. It leaves the
# EEPROM alone after the boot's reads, so that a player's own memories stay as they were.
#
# Assembled with STAGE and PICTURE defined (the stage variant, with the sound commands), the
# picture is a fighting game's stage: layer 3 shows a window onto a stage map of 128 x 64 cells
# kept in the program ROM (its columns repeat every 64), with many different tiles so that the
# tile generator can place the window in the map; layer 2 lays a checkered floor over lines 352
# to 383; both scroll to the left every frame, layer 3 by one pixel a frame for 16 frames and by
# two for the next 16, layer 2 by three. The
# game's stage word, at r13 - 0x10, is 0; the stage table, the bank bases (all 0) and the map lie
# at 0xFFF2A000 (see stage_map); the game position at DATA + 0x40 stays (0, 0).
#
# Assembled with MATCH and PICTURE defined, layer 0 is on, unscrolled and never drawn (the line
# masks give every block to layer 1), and its name table holds a fight screen's name band in
# tile rows 6 and 7 (columns 14 to 45) with a word on either side, so that the host draws the
# players' names and flags beside it.
#
# Registers: r20-r28 belong to the interrupt handlers; the main program keeps r29 (frame seen),
# r30 (frame being worked) and r31 (the data base). Return addresses are kept in r16 (EEPROM
# update), r17 (bit sending), r18 (EEPROM commands) and r19 (the frame's work).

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
.ifdef MATCH
    li      r3, 0                   # a round from nothing, whatever RAM held
    stw     r3, 0x30(r31)
    stw     r3, 0x34(r31)
    stw     r3, 0x38(r31)
    stw     r3, 0x3C(r31)
    stw     r3, 0x9C(r31)
.endif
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
.ifdef STAGE
    lis     r13, (DATA + 0x800)@h   # the game's globals; the stage word lies at r13 - 0x10
    ori     r13, r13, (DATA + 0x800)@l
    li      r3, 0
    sth     r3, -0x10(r13)          # stage 0
    stw     r3, 0x44(r31)           # the game position (0, 0)
    stw     r3, 0x48(r31)
.endif
.ifdef PICTURE
    bl      picture_setup
.endif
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
.ifdef SOUND_COMMANDS
    bl      sound_command
.endif
.ifdef MATCH
    bl      match_round
.endif
    rlwinm  r5, r30, 2, 22, 29      # (frame AND 0xFF) x 4
    lis     r4, 0xF100              # tile RAM
    stwx    r30, r4, r5
    lis     r4, 0x8C00              # culling RAM
    stwx    r30, r4, r5
    lis     r4, 0x8E00              # culling RAM (high): waits when written after the toggle line
    stwx    r30, r4, r5
    lis     r4, 0x9800              # polygon RAM: likewise
    stwx    r30, r4, r5
.ifdef STAGE
    # Layer 3 scrolls by one pixel a frame for 16 frames, then by two for 16: its x scroll is
    # frame + 16 (frame / 32) + max(frame mod 32 - 16, 0). Layer 2 scrolls by three.
    lis     r3, 0xF118
    srwi    r5, r30, 5
    slwi    r5, r5, 4
    add     r4, r30, r5
    andi.   r6, r30, 31
    addi    r6, r6, -16
    cmpwi   r6, 0
    ble     5f
    add     r4, r4, r6
5:  andi.   r4, r4, 0x3FF
    oris    r4, r4, 0x8000
    stw     r4, 0x6C(r3)
    mulli   r4, r30, 3
    andi.   r4, r4, 0x3FF
    oris    r4, r4, 0x8000
    stw     r4, 0x68(r3)
.endif
.ifdef PICTURE
    lis     r3, display_lists@h     # after those writes, which land on the viewport every 256 frames
    ori     r3, r3, display_lists@l
    bl      copy_lists
.endif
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
3:
.ifndef MATCH
    andi.   r3, r30, 63
    bne     4f
    bl      ee_update
.endif
4:  mtlr    r19
    blr

.ifdef MATCH
    .set    MATCH_FRAMES, 540       # the boot's 60 and 8 s of play
# One frame of the round: the punches counted while both are in, the round decided once.
match_round:
    lwz     r3, 0x3C(r31)
    addi    r3, r3, 1
    stw     r3, 0x3C(r31)
    cmplwi  r3, MATCH_FRAMES
    bgtlr                           # decided: the scene stays
    beq     3f
    lis     r4, 0xF004              # ports 8 and 12: each player's controls, Punch bit 0, low
    lbz     r5, 8(r4)
    andi.   r5, r5, 1
    bne     1f
    lwz     r6, 0x34(r31)
    addi    r6, r6, 1
    stw     r6, 0x34(r31)
1:  lbz     r5, 12(r4)
    andi.   r5, r5, 1
    bne     2f
    lwz     r6, 0x38(r31)
    addi    r6, r6, 1
    stw     r6, 0x38(r31)
2:  li      r5, 3                   # both in the game
    stb     r5, 0x32(r31)
    slwi    r5, r5, 4
    stb     r5, 0x9F(r31)
    blr
3:  lwz     r5, 0x34(r31)
    lwz     r6, 0x38(r31)
    li      r7, 1
    li      r8, 1
    cmplw   r5, r6
    bge     4f
    li      r7, 2
    stb     r8, 0x31(r31)           # player 2 won the round
    b       5f
4:  stb     r8, 0x30(r31)           # player 1 won the round
5:  stb     r7, 0x32(r31)           # the winner alone in the game
    slwi    r7, r7, 4
    stb     r7, 0x9F(r31)
    blr
.endif

.ifdef SOUND_COMMANDS
# One command byte into the sound link's data register.
sound_command:
    andi.   r3, r30, 31
    li      r4, 0x01
    beq     1f
    ori     r4, r3, 0x40
1:  lis     r5, 0xF008
    stb     r4, 0(r5)
    blr
.endif

.ifdef PICTURE
# The 2D picture: layers 1 (in front) and 3 (behind) on and unscrolled with 8-bit tiles; the
# line masks stay 0, which draw the second layer of each pair everywhere. Tiles 32 to 35 lie
# past the first 1 KB of tile RAM, which the frames' own writes reach.
    .set    TILE_PALETTE, 0xF1100000
    .set    TILE_NAMES_1, 0xF10FA000 # 0xF8000 + layer x 0x2000
    .set    TILE_NAMES_3, 0xF10FE000
    .set    TILE_CHECK_DARK, 32     # colour 1
    .set    TILE_CHECK_LIGHT, 33    # colour 2
    .set    TILE_FRAME, 34          # colour 3
    .set    TILE_CLEAR, 35          # colour 0, transparent
picture_setup:
    mflr    r12
    lis     r3, 0xF118
    li      r4, 0x200               # layer 1 in the front layer, every layer 8-bit
    stw     r4, 0x20(r3)
    li      r4, 0
    stw     r4, 0x40(r3)            # no colour offsets
    stw     r4, 0x44(r3)
    lis     r4, 0x8000
    stw     r4, 0x64(r3)            # layer 1 on
    stw     r4, 0x6C(r3)            # layer 3 on
.ifdef STAGE
    stw     r4, 0x68(r3)            # layer 2 on
.endif
.ifdef MATCH
    stw     r4, 0x60(r3)            # layer 0 on, for its name band
.endif
    lis     r3, TILE_PALETTE@h      # palette entries: 5 bits each of red, green and blue
    li      r4, 0
    ori     r4, r4, 0x8000          # 0: transparent
    stw     r4, 0(r3)
    li      r4, 0x3882              # 1: dark blue (2, 4, 14)
    stw     r4, 4(r3)
    li      r4, 0x6186              # 2: light blue (6, 12, 24)
    stw     r4, 8(r3)
    li      r4, 0x139F              # 3: yellow (31, 28, 4)
    stw     r4, 12(r3)
    lis     r3, 0xF100              # the tiles, 16 words each, every pixel one colour
    ori     r3, r3, TILE_CHECK_DARK * 64
    lis     r4, 0x0101
    ori     r4, r4, 0x0101
    li      r5, 16
    bl      fill_words
    lis     r4, 0x0202
    ori     r4, r4, 0x0202
    li      r5, 16
    bl      fill_words
    lis     r4, 0x0303
    ori     r4, r4, 0x0303
    li      r5, 16
    bl      fill_words
    li      r4, 0
    li      r5, 16
    bl      fill_words
.ifdef STAGE
    bl      stage_setup
.else
    # Layer 3: squares of 2 x 2 tiles, dark where (row / 2 XOR column / 2) is even. A word holds
    # the entries of two columns, so word w of a row is column pair w.
    lis     r3, TILE_NAMES_3@h
    ori     r3, r3, TILE_NAMES_3@l
    li      r6, 0                   # row
1:  li      r7, 0                   # word
2:  srwi    r8, r6, 1
    xor     r8, r8, r7
    andi.   r8, r8, 1
    addi    r8, r8, TILE_CHECK_DARK
    slwi    r9, r8, 16
    or      r9, r9, r8
    stw     r9, 0(r3)
    addi    r3, r3, 4
    addi    r7, r7, 1
    cmpwi   r7, 32
    blt     2b
    addi    r6, r6, 1
    cmpwi   r6, 64
    blt     1b
.endif
    # Layer 1: clear, but for a frame two tiles wide on rows 3-4 and 42-43 and on columns 4-5
    # and 56-57 (words 2 and 28) between them.
    lis     r3, TILE_NAMES_1@h
    ori     r3, r3, TILE_NAMES_1@l
    li      r6, 0
1:  li      r7, 0
2:  li      r8, TILE_CLEAR
    cmpwi   r7, 2
    blt     4f
    cmpwi   r7, 28
    bgt     4f
    cmpwi   r6, 3
    blt     4f
    cmpwi   r6, 43
    bgt     4f
    cmpwi   r7, 2
    beq     3f
    cmpwi   r7, 28
    beq     3f
    cmpwi   r6, 4
    ble     3f
    cmpwi   r6, 42
    bge     3f
    b       4f
3:  li      r8, TILE_FRAME
4:  slwi    r9, r8, 16
    or      r9, r9, r8
    stw     r9, 0(r3)
    addi    r3, r3, 4
    addi    r7, r7, 1
    cmpwi   r7, 32
    blt     2b
    addi    r6, r6, 1
    cmpwi   r6, 64
    blt     1b
.ifdef MATCH
    bl      name_band
.endif
    mtlr    r12
    blr

.ifdef MATCH
# Layer 0's tile rows 6 and 7: a band of tiles counting up (0x100 + column in row 6, 0x140 +
# column in row 7) over columns 14 to 45, and tile 0x180 on columns 4 to 9 and 50 to 55, the
# words beside it. The rest of the name table is 0, blank.
    .set    TILE_NAMES_0, 0xF10F8000
name_band:
    mflr    r10
    lis     r3, TILE_NAMES_0@h
    ori     r3, r3, TILE_NAMES_0@l
    addi    r3, r3, 6 * 128         # row 6
    li      r6, 0x100
1:  li      r7, 0                   # column, two a word
2:  bl      band_entry
    slwi    r11, r8, 16
    addi    r7, r7, 1
    bl      band_entry
    or      r11, r11, r8
    stw     r11, 0(r3)
    addi    r3, r3, 4
    addi    r7, r7, 1
    cmpwi   r7, 64
    blt     2b
    addi    r6, r6, 0x40
    cmpwi   r6, 0x140
    beq     1b
    mtlr    r10
    blr

# r8 = the entry of column r7 in the row whose band starts at tile r6.
band_entry:
    li      r8, 0
    cmpwi   r7, 14
    blt     1f
    cmpwi   r7, 45
    bgt     1f
    add     r8, r6, r7
    blr
1:  cmpwi   r7, 4
    blt     2f
    cmpwi   r7, 9
    ble     3f
    cmpwi   r7, 50
    blt     2f
    cmpwi   r7, 55
    bgt     2f
3:  li      r8, 0x180
2:  blr
.endif

.ifdef STAGE
# The stage's tiles, palette, layer 3's window onto the map, layer 2's floor and the line masks
# that give layer 2 the lines 288 to 383.
    .set    TILE_NAMES_2, 0xF10FC000
    .set    LINE_MASKS, 0xF10F7000
stage_setup:
    mflr    r11
    # Tiles 64 + t (t = 0..63): the upper four rows colour 4 + t, the lower four 68 + t.
    lis     r3, 0xF100
    ori     r3, r3, 64 * 64
    li      r6, 0
1:  addi    r4, r6, 4
    mulli   r4, r4, 0x0101
    slwi    r5, r4, 16
    or      r4, r4, r5
    li      r5, 8
    bl      fill_words
    addi    r4, r6, 68
    mulli   r4, r4, 0x0101
    slwi    r5, r4, 16
    or      r4, r4, r5
    li      r5, 8
    bl      fill_words
    addi    r6, r6, 1
    cmpwi   r6, 64
    blt     1b
    # Colours 4 + t: red t / 2, green 16 + t / 4, blue 31 - t / 2; 68 + t the same halved.
    lis     r3, TILE_PALETTE@h
    addi    r3, r3, 4 * 4
    li      r6, 0
2:  srwi    r7, r6, 1               # red
    srwi    r8, r6, 2
    addi    r8, r8, 16              # green
    subfic  r9, r7, 31              # blue
    slwi    r4, r8, 5
    or      r4, r4, r7
    slwi    r5, r9, 10
    or      r4, r4, r5
    stw     r4, 0(r3)
    srwi    r7, r7, 1
    srwi    r8, r8, 1
    srwi    r9, r9, 1
    slwi    r4, r8, 5
    or      r4, r4, r7
    slwi    r5, r9, 10
    or      r4, r4, r5
    stw     r4, 64 * 4(r3)
    addi    r3, r3, 4
    addi    r6, r6, 1
    cmpwi   r6, 64
    blt     2b
    # Layer 3: the map's cells, entry (row r, column c) = 64 + ((5 r + c) AND 63).
    lis     r3, TILE_NAMES_3@h
    ori     r3, r3, TILE_NAMES_3@l
    li      r6, 0                   # row
3:  li      r7, 0                   # column, two a word
    mulli   r10, r6, 5
4:  add     r8, r10, r7
    andi.   r8, r8, 63
    addi    r8, r8, 64
    addi    r9, r8, 1
    andi.   r9, r9, 63
    addi    r9, r9, 64
    slwi    r8, r8, 16
    or      r8, r8, r9
    stw     r8, 0(r3)
    addi    r3, r3, 4
    addi    r7, r7, 2
    cmpwi   r7, 64
    blt     4b
    addi    r6, r6, 1
    cmpwi   r6, 64
    blt     3b
    # Layer 2: clear but for rows 44 to 47, a checkerboard of single tiles.
    lis     r3, TILE_NAMES_2@h
    ori     r3, r3, TILE_NAMES_2@l
    li      r6, 0
6:  li      r7, 0
7:  li      r8, TILE_CLEAR
    slwi    r9, r8, 16
    or      r9, r9, r8
    cmpwi   r6, 44
    blt     8f
    cmpwi   r6, 47
    bgt     8f
    andi.   r8, r6, 1
    addi    r8, r8, TILE_CHECK_DARK
    xori    r9, r8, 1               # the odd column the other colour
    slwi    r8, r8, 16
    or      r9, r9, r8
8:  stw     r9, 0(r3)
    addi    r3, r3, 4
    addi    r7, r7, 1
    cmpwi   r7, 32
    blt     7b
    addi    r6, r6, 1
    cmpwi   r6, 64
    blt     6b
    # Lines 352 to 383: every block of the pair 2-3 to layer 2.
    lis     r3, LINE_MASKS@h
    ori     r3, r3, LINE_MASKS@l + 352 * 4
    li      r4, -1
    srwi    r4, r4, 16
    li      r5, 32
    bl      fill_words
    mtlr    r11
    blr
.endif

# r5 words of r4 from r3 on; r3 is left past them.
fill_words:
    mtctr   r5
1:  stw     r4, 0(r3)
    addi    r3, r3, 4
    bdnz    1b
    blr

# Lists of (guest address, word count, words) up to an address of 0. The 3D memories keep the
# chipset's little-endian words, so each word is stored byte-reversed.
copy_lists:
1:  lwz     r4, 0(r3)
    cmpwi   r4, 0
    beqlr
    lwz     r5, 4(r3)
    addi    r3, r3, 8
    mtctr   r5
2:  lwz     r6, 0(r3)
    stwbrx  r6, 0, r4
    addi    r3, r3, 4
    addi    r4, r4, 4
    bdnz    2b
    b       1b
.endif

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

.ifdef PICTURE
# A game mode byte of 5 with the select screen's number 20 eight bytes on, copied to RAM 0x3F00
# with the image and never written: the descriptor that reads them shows the picture as a
# select screen (the sound variant's descriptor reads nothing there).
    .org    CODE + 0x3F00
select_state:
    .byte   5, 0, 0, 0, 0, 0, 0, 0, 20
.endif

# The image ends at the code length; code past it makes this an error (.org cannot go back).
    .org    CODE + CODE_LENGTH
.ifdef PICTURE

# The display lists, as the chipset reads them (display-list word addresses in the comments).
    .set    CULLING, 0x8C000000      # + 4 x address
    .set    CULLING_HIGH, 0x8E000000 # + 4 x (address - 0x800000)
    .set    POLYGONS, 0x98000000     # + 4 x word
    .org    0x20000
display_lists:
    # 0x800000: the one viewport, the whole 496 x 384 screen, its frustum -1 to 1 at z = -1;
    # its nodes from 0x100, the matrix table at 0x810000, the level-of-detail table at 0x820000.
    .long   CULLING_HIGH, 38
    .long   0, 0x01000000, 0x100
    .float  1.0
    .long   0, 0, 0, 0
    .float  0.5, 0.5, 0.5, 0.5
    .long   0, 0, 0, 0, 0, 0, 0, 0
    .long   0x060007C0, 0, 0x810000, 0x820000
    .long   0, 0, 0, 0, 0, 0, 0, 0, 0
    .float  1.0
    .long   0, 0, 0, 0
    # 0x810000: matrix 0, the identity: the translation, then the rows column by column.
    .long   CULLING_HIGH + 0x40000, 12
    .float  0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1
    # 0x820000: level-of-detail row 0, every model kept at full strength.
    .long   CULLING_HIGH + 0x80000, 8
    .float  0, 1e30, 0, 1e30, 0, 1e30, 0, 1e30
    # 0x100: the node, 4 units in front of the eye (the board's x points away from it, its y
    # to the right and its z down), with the model at polygon word 0x1000.
    .long   CULLING + 0x400, 8
    .long   0x11, 0
    .float  4, 0, 0
    .long   0x01001000, 0x01000000, 0
    # Polygon word 0x1000: the model, one unlit, double-sided red quad standing on a corner,
    # 2.4 units across. Its corners are 24-bit positions with 7 bits of fraction over a byte of
    # normal: x, y, z, then the texture coordinates.
    .long   POLYGONS + 0x4000, 7 + 16
    .long   0x40, 0x16, 0, 0x40000000, 0xE0202000, 0, 0x00810000
    .long   0x00000000, 0x00000000, 0xFFFF6700, 0   # (0, 0, -1.2), the top
    .long   0x00000000, 0x00009900, 0x00000000, 0   # (0, 1.2, 0), the right
    .long   0x00000000, 0x00000000, 0x00009900, 0   # (0, 0, 1.2), the bottom
    .long   0x00000000, 0xFFFF6700, 0x00000000, 0   # (0, -1.2, 0), the left
    .long   0
.endif
.ifdef STAGE

# The stage map, as the game's stage table finds it: 128 bank bases (all 0) at 0xFFF2A000, the
# stage table (stage 0 only) at 0xFFF2A100 and the map's descriptor at 0xFFF2A200: four bytes
# not read, the width and height in tiles, then the cells row after row, bank 0 and tile
# 64 + ((5 row + column) AND 63), the same as the name table of layer 3 shows.
    .org    0x2A000
stage_map:
    .space  256
    .org    0x2A100
    .long   0xFFF2A200
    .org    0x2A200
    .long   0
    .short  128, 64
    .set    map_row, 0
    .rept   64
    .set    map_column, 0
    .rept   128
    .short  64 + ((5 * map_row + map_column) & 63)
    .set    map_column, map_column + 1
    .endr
    .set    map_row, map_row + 1
    .endr
.endif
