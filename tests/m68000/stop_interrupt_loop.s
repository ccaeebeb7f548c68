| A program that waits in STOP for level-1 interrupts. Each interrupt records the status
| register the handler runs under; after its RTE the main loop records its own and goes back to
| STOP through TRAP #0, whose vector points at the STOP.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x64
    .long   level_1             | autovector of level 1
    .org    0x80
    .long   wait                | TRAP #0
    .org    0x400
start:
    move.w  #0x2000,%sr
wait:
    stop    #0x2000
    move.w  %sr,(0x3000).w
    trap    #0
level_1:
    move.w  %sr,(0x3002).w
    rte
