| Adds two packed-decimal numbers of 16 digits. A0 and A1 point just past the last (lowest)
| byte of each; the sum replaces the number at A1. D0's low byte ends 0xff when the sum carried
| out of the top digit, D1's when every digit of the sum is 0.
    .text
add_decimal:
    andi.b  #0xef,%ccr          | no carry into the lowest digit
    ori.b   #0x04,%ccr          | Z stays set only while every byte is 0
    .rept   8
    abcd    -(%a0),-(%a1)
    .endr
    scs     %d0
    seq     %d1
    stop    #0x2700
