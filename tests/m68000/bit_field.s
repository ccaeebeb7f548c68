| A sieve of Eratosthenes in a bitmap: bit k of the map at A0 (byte k / 8, bit k % 8) starts
| set for every k below 256 and ends set exactly for the primes. Then each prime p below 254
| whose p + 2 is prime too sets its bit in the map at A1, and D4 counts the primes below 254.
    .text
    .set    size, 256
sieve:
    bclr    #0,(%a0)                | 0 and 1 are not prime
    bclr    #1,(%a0)
    moveq   #2,%d1                  | the candidate
candidate:
    move.w  %d1,%d2
    mulu.w  %d1,%d2                 | its square, the first multiple left to strike
    cmp.w   #size,%d2
    bcc     count
    move.w  %d1,%d3
    lsr.w   #3,%d3
    btst    %d1,0(%a0,%d3.w)
    beq     next_candidate          | struck out already
strike:
    move.w  %d2,%d3
    lsr.w   #3,%d3
    bclr    %d2,0(%a0,%d3.w)
    add.w   %d1,%d2
    cmp.w   #size,%d2
    bcs     strike
next_candidate:
    addq.w  #1,%d1
    bra     candidate

count:
    moveq   #0,%d4
    moveq   #0,%d1
scan:
    move.w  %d1,%d3
    lsr.w   #3,%d3
    btst    %d1,0(%a0,%d3.w)
    beq     next
    addq.w  #1,%d4
    move.w  %d1,%d2
    addq.w  #2,%d2
    move.w  %d2,%d5
    lsr.w   #3,%d5
    btst    %d2,0(%a0,%d5.w)
    beq     next
    bset    %d1,0(%a1,%d3.w)
next:
    addq.w  #1,%d1
    cmp.w   #size-2,%d1
    bcs     scan
    stop    #0x2700
