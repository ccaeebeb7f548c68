| The loop of stop_interrupt_loop.s with STOP #0: the processor waits in user mode, each level-1
| interrupt is taken on the supervisor stack, and its RTE returns to user mode, whose TRAP #0
| goes back to the STOP.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x64
    .long   level_1             | autovector of level 1
    .org    0x80
    .long   wait                | TRAP #0
    .org    0x400
start:
    lea     0x6000,%a0
    move.l  %a0,%usp
wait:
    stop    #0x0000
    move.w  %sr,(0x3000).w
    trap    #0
level_1:
    move.w  %sr,(0x3002).w
    rte
