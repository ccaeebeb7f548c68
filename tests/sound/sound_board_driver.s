| The board tests' sound driver, a small sound program of the usual shape. Its boot copies the
| vector table into chip 0's RAM, clears the effects DSP's delay ring, copies its waveforms into
| sound RAM, sets chip 0 up (volume, interrupt levels, timer A) and then waits in STOP. Timer A
| ticks every 44 samples at level 3; the MIDI input brings command bytes at level 2, each
| counted and logged before it is obeyed:
|   0x01  slot 0 plays the 64-sample sine as music (689 Hz)
|   0x02  slot 1 plays the sine an octave higher as a sound effect (1,378 Hz)
|   0x03  slots 0 to 3 are keyed off
|   0x04  the echo: a 150 ms delay program in the DSP, and slot 2 plays a 100 ms burst into it
|   0x05  the upper half of the sample ROM is banked in; its first 64 words loop on slot 3
| Any other byte is only counted and logged.
|
| Chip 0's RAM: the vectors at 0; the slot records at 0x400, 32 bytes a slot (16, 32 x slot,
| then a priority byte at +5: above 14 marks a sound effect); the byte count at 0x1000, the tick
| count at 0x1002, the byte log at 0x1100 (a ring of 256); the stack below 0x8000; the DSP's
| delay ring at 0x10000 (ring base 8, 8,192 words); the sine at 0x20000, the burst at 0x30000,
| the banked copy at 0x40000.

    .set    chip, 0x100000          | chip 0's registers
    .set    bank_register, 0x400000
    .set    sample_window, 0x800000
    .set    records, 0x400
    .set    byte_count, 0x1000
    .set    tick_count, 0x1002
    .set    byte_log, 0x1100
    .set    ring, 0x10000
    .set    sine, 0x20000
    .set    burst, 0x30000
    .set    banked, 0x40000
    .set    timer_a_count, 0x00d4   | (255 - 0xd4) + 1 = 44 samples a tick

    .text
vectors:
    .long   0x8000                  | supervisor stack
    .long   start
    .rept   22
    .long   fault                   | 2-23: errors and traps
    .endr
    .long   fault                   | 24: spurious
    .long   fault                   | 25: level 1
    .long   midi_interrupt          | 26: level 2
    .long   timer_interrupt         | 27: level 3
    .rept   36
    .long   fault                   | 28-63
    .endr

start:
    lea     vectors,%a0
    suba.l  %a1,%a1
    move.w  #63,%d0
1:  move.l  (%a0)+,(%a1)+
    dbra    %d0,1b

    | A zero word is not silence in the delay ring's floating format.
    lea     ring,%a0
    move.w  #8191,%d0
2:  move.w  #0x6000,(%a0)+
    dbra    %d0,2b

    lea     sine_table,%a0
    lea     sine,%a1
    moveq   #63,%d0
3:  move.w  (%a0)+,(%a1)+
    dbra    %d0,3b

    | The burst: 69 cycles of the sine, 4,416 samples.
    lea     burst,%a1
    moveq   #68,%d1
4:  lea     sine_table,%a0
    moveq   #63,%d0
5:  move.w  (%a0)+,(%a1)+
    dbra    %d0,5b
    dbra    %d1,4b

    lea     chip,%a5
    move.w  #0x000f,0x400(%a5)      | master volume 15
    move.w  #0x0008,0x402(%a5)      | delay ring at 8 x 4,096 words, 8,192 words long
    move.w  #0x0040,0x424(%a5)      | levels: timer A (bit 6) 3, MIDI input (bit 3) 2
    move.w  #0x0048,0x426(%a5)
    clr.w   0x428(%a5)
    move.w  #timer_a_count,0x418(%a5)
    move.w  #0x0048,0x41e(%a5)      | enable timer A and the MIDI input
    move.w  #0x2000,%sr
idle:
    stop    #0x2000
    bra.s   idle

fault:
    stop    #0x2700
    bra.s   fault

timer_interrupt:
    | Restarted before the acknowledge: an expired timer stays pending.
    move.w  #timer_a_count,chip+0x418
    move.w  #0x0040,chip+0x422
    addq.w  #1,(tick_count).w
    rte

midi_interrupt:
    movem.l %d0-%d2/%a0-%a2/%a5,-(%sp)
    lea     chip,%a5
1:  move.w  0x420(%a5),%d0          | pending: bit 3 while a byte waits
    btst    #3,%d0
    beq.s   2f
    move.w  0x404(%a5),%d0          | the byte; the FIFO moves on
    bsr     command
    bra.s   1b
2:  movem.l (%sp)+,%d0-%d2/%a0-%a2/%a5
    rte

| d0: a command byte in its low half.
command:
    move.w  (byte_count).w,%d1
    andi.w  #0x00ff,%d1
    lea     (byte_log).w,%a0
    move.b  %d0,0(%a0,%d1.w)
    addq.w  #1,(byte_count).w
    andi.w  #0x00ff,%d0
    cmpi.w  #6,%d0
    bhs.s   9f
    add.w   %d0,%d0
    move.w  commands(%pc,%d0.w),%d0
    jmp     commands(%pc,%d0.w)
9:  rts
commands:
    .word   9b-commands
    .word   play_music-commands
    .word   play_effect-commands
    .word   key_off-commands
    .word   echo-commands
    .word   play_banked-commands

play_music:
    moveq   #0,%d1
    moveq   #5,%d2
    bsr     write_record
    lea     music_voice,%a0
    lea     chip,%a1
    bra     start_slot

play_effect:
    moveq   #1,%d1
    moveq   #20,%d2
    bsr     write_record
    lea     effect_voice,%a0
    lea     chip+0x20,%a1
    bra     start_slot

key_off:
    lea     chip,%a1
    moveq   #3,%d0
1:  andi.w  #0xf7ff,(%a1)           | key on cleared
    lea     0x20(%a1),%a1
    dbra    %d0,1b
    ori.w   #0x1000,chip            | execute: the four go to release
    rts

echo:
    move.w  #0x7ff8,0x700(%a5)      | coefficient 0: 4,095 / 4,096
    move.w  #0x4000,0x702(%a5)      | coefficient 1: one half
    clr.w   0x780(%a5)              | address 0: written here, relative to the counter
    move.w  #6615,0x782(%a5)        | address 1: what was written 150 ms before
    lea     echo_program,%a0
    lea     0x800(%a5),%a1
    moveq   #27,%d0                 | seven steps of four words
1:  move.w  (%a0)+,(%a1)+
    dbra    %d0,1b
    clr.w   0xbf0(%a5)              | starts the program
    moveq   #2,%d1
    moveq   #5,%d2
    bsr     write_record
    lea     burst_voice,%a0
    lea     0x40(%a5),%a1
    bra     start_slot

play_banked:
    move.w  #0x0010,bank_register   | the upper 8 MB of the sample ROM
    lea     sample_window,%a0
    lea     banked,%a1
    moveq   #63,%d0
1:  move.w  (%a0)+,(%a1)+
    dbra    %d0,1b
    moveq   #3,%d1
    moveq   #5,%d2
    bsr     write_record
    lea     banked_voice,%a0
    lea     chip+0x60,%a1
    bra     start_slot

| d1: the slot, d2: its priority. The record the board reads to tell effects from music.
write_record:
    move.w  %d1,%d0
    lsl.w   #5,%d0
    lea     records,%a2
    adda.w  %d0,%a2
    move.w  #16,(%a2)
    move.w  %d0,2(%a2)
    move.w  %d2,4(%a2)
    rts

| a0: the slot's twelve register words 0x00-0x16, a1: its registers. Keys it on.
start_slot:
    move.l  %a1,%a2
    moveq   #11,%d0
1:  move.w  (%a0)+,(%a2)+
    dbra    %d0,1b
    move.w  (%a1),%d0
    ori.w   #0x1800,%d0             | key on, and execute the key-on bits of every slot
    move.w  %d0,(%a1)
    rts

| Register words 0x00-0x16 of the voices: sound, start, loop start and end, envelope (attack
| 31, release 31, no key rate scaling), level, modulation, pitch, LFO, DSP send, direct send.
music_voice:
    .word   0x0022, 0x0000, 0, 64, 0x001f, 0x3c1f, 0x0000, 0, 0x0000, 0, 0x0000, 0xe000
effect_voice:
    .word   0x0022, 0x0000, 0, 64, 0x001f, 0x3c1f, 0x0000, 0, 0x0800, 0, 0x0000, 0xe000
burst_voice:                        | once through, direct, into DSP channel 0, its return 7
    .word   0x0003, 0x0000, 4416, 4416, 0x001f, 0x3c1f, 0x0100, 0, 0x0000, 0, 0x0007, 0xe0e0
banked_voice:
    .word   0x0024, 0x0000, 0, 64, 0x001f, 0x3c1f, 0x0000, 0, 0x0000, 0, 0x0000, 0xe000

| The delay: the send of channel 0 into the ring, read back 6,615 passes later, halved, and
| added to effect output 2 (returned through slot 2).
echo_program:
    .word   0x0000, 0xa800, 0x0002, 0x0000  | acc = channel 0 x coefficient 0
    .word   0x0000, 0x0000, 0x4000, 0x0000  | ring word at address 0 = acc
    .word   0x0000, 0x0000, 0x0000, 0x0000
    .word   0x0000, 0x0000, 0x2000, 0x0004  | read the ring at address 1
    .word   0x0000, 0x0020, 0x0000, 0x0000  | input 0 = the value read
    .word   0x0000, 0xa000, 0x0002, 0x0200  | acc = input 0 x coefficient 1
    .word   0x0000, 0x0000, 0x1200, 0x0000  | effect output 2 += acc

| One cycle of a sine, amplitude 16,000.
sine_table:
    .word   0, 1568, 3121, 4645, 6123, 7542, 8889, 10150
    .word   11314, 12368, 13304, 14111, 14782, 15311, 15693, 15923
    .word   16000, 15923, 15693, 15311, 14782, 14111, 13304, 12368
    .word   11314, 10150, 8889, 7542, 6123, 4645, 3121, 1568
    .word   0, -1568, -3121, -4645, -6123, -7542, -8889, -10150
    .word   -11314, -12368, -13304, -14111, -14782, -15311, -15693, -15923
    .word   -16000, -15923, -15693, -15311, -14782, -14111, -13304, -12368
    .word   -11314, -10150, -8889, -7542, -6123, -4645, -3121, -1568
