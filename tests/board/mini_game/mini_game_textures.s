# The mini game's video ROM: two texture packets as the chipset reads them, little-endian
# words, each a length word, a header and the texel data.
    .macro  le16 v
    .byte   (\v) & 0xFF, ((\v) >> 8) & 0xFF
    .endm
    .macro  le32 v
    le16    (\v) & 0xFFFF
    le16    ((\v) >> 16) & 0xFFFF
    .endm

    .text
# Word 0: 8-bit texels into the low byte lane, 32 x 32 at (1280, 128), no mip levels.
packet_8bit:
    le32    2060                    # the next packet would start 258 words on
    le32    0x01200228              # type 1, lane low, y / 32 = 4, x / 32 = 40
    .set    i, 0
    .rept   1024
    .byte   (i * 7) & 0xFF
    .set    i, i + 1
    .endr

# Word 0x200: 16-bit texels, 32 x 32 at (0, 512) with its mip levels 16, 8, 4 and 2 wide.
    .org    0x200 * 4
packet_mipmapped:
    le32    5468                    # 684 words: 2 + (1024 + 256 + 64 + 16 + 4) / 2
    le32    0x00800800              # type 0, 16-bit, y / 32 = 16
    .set    i, 0
    .rept   1364
    le16    (i * 0x25 + 0x1000) & 0xFFFF
    .set    i, i + 1
    .endr
