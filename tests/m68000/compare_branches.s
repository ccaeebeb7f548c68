| Compares that steer branches: the signed and the unsigned largest and the signed smallest word
| of a table, the count of one key in it (CMPI, BNE), the end of the table by CMPA, and a string
| compare with CMPM in a DBNE loop. Results at 0x3000 on.
    .text
    .long   0x8000              | reset: supervisor stack pointer
    .long   start               | reset: program counter
    .org    0x400
start:
    lea     (table).w,%a0
    lea     (table_end).w,%a2
    move.w  (%a0)+,%d0          | signed maximum
    move.w  %d0,%d1             | signed minimum
    move.w  %d0,%d2             | unsigned maximum
    moveq   #0,%d3              | the key's count
next:
    cmpa.l  %a2,%a0
    bcc.s   done
    move.w  (%a0)+,%d4
    cmp.w   %d0,%d4
    ble.s   1f
    move.w  %d4,%d0
1:  cmp.w   %d1,%d4
    bge.s   2f
    move.w  %d4,%d1
2:  cmp.w   %d2,%d4
    bls.s   3f
    move.w  %d4,%d2
3:  cmpi.w  #0x1234,%d4
    bne.s   next
    addq.w  #1,%d3
    bra.s   next
done:
    move.w  %d0,(0x3000).w
    move.w  %d1,(0x3002).w
    move.w  %d2,(0x3004).w
    move.w  %d3,(0x3006).w

    lea     (first).w,%a0
    lea     (second).w,%a1
    moveq   #7,%d7
4:  cmpm.b  (%a0)+,(%a1)+
    dbne    %d7,4b
    move.w  %sr,(0x3008).w
    move.w  %d7,(0x300a).w
    move.l  %a0,(0x300c).w
    stop    #0x2700

    .org    0x2000
table:
    .word   0x1234, 0x7fff, 0x8000, 0xffff, 0x0001, 0x1234, 0xfffe, 0x1234, 0x0000
table_end:
first:
    .ascii  "quazar-3"
second:
    .ascii  "quazaR-3"
