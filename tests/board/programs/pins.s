# Plays a list of pin writes and reads against the board's serial devices, as a game drives
# them: the EEPROM through input ports 0 and 4, the JTAG chain through 0xF010000C and
# 0xF0100010. The list at 0x3000 is pairs of bytes (command, value); every byte read is stored
# from 0x6000 on.
#   0 end            1 write value to port 0 (EEPROM pins)     2 read port 4
#   3 write value to the JTAG pins                             4 read the JTAG data-out byte
    .text
    lis     r3, 0
    ori     r3, r3, 0x3000
    lis     r4, 0
    ori     r4, r4, 0x6000
    lis     r5, 0xF004
    lis     r6, 0xF010
next:
    lbz     r7, 0(r3)
    lbz     r8, 1(r3)
    addi    r3, r3, 2
    cmpwi   r7, 1
    beq     eeprom_write
    cmpwi   r7, 2
    beq     eeprom_read
    cmpwi   r7, 3
    beq     jtag_write
    cmpwi   r7, 4
    beq     jtag_read
halt:
    b       halt
eeprom_write:
    stb     r8, 0(r5)
    b       next
eeprom_read:
    lbz     r9, 4(r5)
    stb     r9, 0(r4)
    addi    r4, r4, 1
    b       next
jtag_write:
    stb     r8, 0x0C(r6)
    b       next
jtag_read:
    lbz     r9, 0x10(r6)
    stb     r9, 0(r4)
    addi    r4, r4, 1
    b       next
