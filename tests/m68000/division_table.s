| Divides every entry of a table, unsigned and signed. Each entry at A0 is a long dividend and a
| word divisor (6 bytes); for each, A1 receives the DIVU.W result, the DIVS.W result and the
| status register after each (12 bytes). D7 holds the count of entries minus one. A zero
| divisor traps; the handler counts the traps in the word at 0x3ffe and returns.
    .text
divide_table:
    move.l  (%a0)+,%d0
    move.w  (%a0)+,%d2
    move.l  %d0,%d1
    divu.w  %d2,%d0
    move.w  %sr,%d3
    divs.w  %d2,%d1
    move.w  %sr,%d4
    move.l  %d0,(%a1)+
    move.l  %d1,(%a1)+
    move.w  %d3,(%a1)+
    move.w  %d4,(%a1)+
    dbra    %d7,divide_table
    stop    #0x2700

    .org    0x100
zero_divide:
    addq.w  #1,(0x3ffe).w
    rte
