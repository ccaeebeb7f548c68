# Loads and stores of every width over a 64 KB array in RAM, with an update form and the
# pointer wrapping inside the array.
    .text
start:
    lis     r3, 0x10            # the array at 0x100000
loop:
    lwz     r5, 0(r3)
    addi    r5, r5, 1
    stw     r5, 0(r3)
    lbz     r6, 5(r3)
    stb     r6, 6(r3)
    lha     r7, 8(r3)
    sth     r7, 10(r3)
    lhz     r8, 10(r3)
    stwu    r8, 16(r3)
    rlwinm  r9, r3, 0, 16, 27   # keep the pointer within 0x100000-0x10FFF0
    oris    r3, r9, 0x10
    b       loop
