| TRAP, CHK and TRAPV handlers that each record the status register they run under and return.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x18
    .long   chk_handler         | vector 6
    .long   trapv_handler       | vector 7
    .org    0x80
    .long   trap_0
    .long   trap_1
    .org    0x400
start:
    move.w  #0x2700,%sr
    trap    #0
    trap    #1
    move.w  #0x0000,%ccr
    chk.w   #-1,%d0             | D0 is 0: above the bound
    ori.b   #0x02,%ccr
    trapv
    move.w  #0x0010,%ccr
    stop    #0x2700
trap_0:
    move.w  %sr,(0x3000).w
    rte
trap_1:
    move.w  #0x0015,%ccr        | lost again: RTE restores the status register
    move.w  %sr,(0x3002).w
    rte
chk_handler:
    move.w  %sr,(0x3004).w
    rte
trapv_handler:
    move.w  %sr,(0x3006).w
    rte
