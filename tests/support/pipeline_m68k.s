| Known encodings and a long word holding its own address.
    .text
start:
    moveq   #1, %d0
    nop
    move.w  %d1, (%a0)+
    rts
self:
    .long   self
