| The board tests' sound program of few instructions (STOP, RTE, TRAP, MOVE to SR): it waits in
| STOP with every interrupt level allowed; each interrupt returns through RTE and the wait
| starts again through TRAP #0. The board copies only the first two vectors into chip 0's RAM
| at reset; a test copies the rest, as a sound program's boot code would.
    .text
vectors:
    .long   0x000ffff0          | supervisor stack, at the top of chip 0's RAM
    .long   start
    .rept   22
    .long   halt                | 2-23: errors and traps
    .endr
    .rept   8
    .long   interrupt           | 24-31: spurious, autovectors 1-7
    .endr
    .long   wait                | 32: TRAP #0
    .rept   31
    .long   halt
    .endr

start:
    move.w  #0x2000,%sr
wait:
    stop    #0x2000
    trap    #0
interrupt:
    rte
halt:
    stop    #0x2700
