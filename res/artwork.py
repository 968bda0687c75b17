#!/usr/bin/env python3
"""Draws the program's artwork from the text pictures below and writes
Toolbar.bmp (five 16 x 15 buttons, 80 x 15, 16 colours) and Stampel.ico
(16, 32 and 48 pixels). Run it after changing a picture; both outputs are
kept in the repository, so the build needs no Python."""
import struct
import sys
from pathlib import Path

# The 16 standard colours; silver is the toolbar's background, which the
# toolbar control maps to the button face colour.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
INK = {'k': 0, 'R': 1, 'G': 2, 'o': 3, 'b': 4, 't': 6, '.': 7, 'g': 8,
       'r': 9, 'y': 11, 'B': 12, 'c': 14, 'w': 15}

BUTTONS = [
    # open record files
    """
................
.........kkk....
........k...k.k.
.............kk.
.kkk........kkk.
kwywk...........
kywykkkkkkkkk...
kwywywywywywk...
kywywywkkkkkkkkk
kwywywkooooooook
kywykooooooooko.
kwykooooooooko..
kykooooooooko...
kkkkkkkkkkkk....
................
""",
    # open a folder
    """
................
................
..kkkk..........
.kyyyyk.........
kyyyyyykkkkkkk..
kyyyyyyyyyyyyyk.
kywwwwwwwwwwwyk.
kywyyyyyyyyyyok.
kywyyyyyyyyyyok.
kywyyyyyyyyyyok.
kywyyyyyyyyyyok.
kyoooooooooooook
.kkkkkkkkkkkkkkk
................
................
""",
    # save the report
    """
................
.kkkkkkkkkkkkk..
.kbkwwwwwwwkbk..
.kbkwwwwwwwkbk..
.kbkwwwwwwwkbk..
.kbkwwwwwwwkbk..
.kbbkkkkkkkbbk..
.kbbbbbbbbbbbk..
.kbbkkkkkkkbbk..
.kbbkkkkwwkbbk..
.kbbkkkkwwkbbk..
.kbbkkkkwwkbbk..
..kkkkkkkkkkkk..
................
................
""",
    # the given date: a calendar page
    """
................
..k..k..k..k....
.kkkkkkkkkkkkk..
.krrrrrrrrrrrk..
.krrrrrrrrrrrk..
.kkkkkkkkkkkkk..
.kwwwwwwwwwwwk..
.kwkwkwkwkwkwk..
.kwwwwwwwwwwwk..
.kwkwkwkwkrrwk..
.kwwwwwwwwrrwk..
.kwkwkwkwkwkwk..
.kwwwwwwwwwwwk..
.kkkkkkkkkkkkk..
................
""",
    # options: ticked and clear boxes
    """
................
.kkkkkk.........
.kwwwwk.........
.kwwwBk.kkkkkkk.
.kBwBwk.........
.kwBwwk.........
.kkkkkk.........
................
.kkkkkk.........
.kwwwwk.........
.kwwwwk.kkkkkkk.
.kwwwwk.........
.kwwwwk.........
.kkkkkk.........
................
""",
]

ICON = """
................
......kkkk......
.....kRRRRk.....
.....kRRRRk.....
......kRRk......
......kRRk......
......kRRk......
...kkkkkkkkkk...
..kooooooooook..
..kkkkkkkkkkkk..
..kggggggggggk..
...kkkkkkkkkk...
................
.rrrrrrrrrrrrrr.
.r.rr.r.rr.rr.r.
.rrrrrrrrrrrrrr.
"""


def rows(picture, width, height):
    lines = [line for line in picture.strip('\n').split('\n')]
    assert len(lines) == height, (len(lines), picture)
    for line in lines:
        assert len(line) == width, line
    return lines


def toolbar_bitmap():
    pictures = [rows(p, 16, 15) for p in BUTTONS]
    width, height = 16 * len(pictures), 15
    stride = (width * 4 + 31) // 32 * 4
    pixels = bytearray()
    for y in reversed(range(height)):
        line = ''.join(p[y] for p in pictures)
        row = bytearray(stride)
        for x, ink in enumerate(line):
            value = INK[ink]
            row[x // 2] |= value << 4 if x % 2 == 0 else value
        pixels += row
    palette = b''.join(struct.pack('<BBBB', b, g, r, 0) for r, g, b in PALETTE)
    header = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, len(pixels), 0, 0, 16, 16)
    offset = 14 + len(header) + len(palette)
    file_header = struct.pack('<2sIHHI', b'BM', offset + len(pixels), 0, 0, offset)
    return file_header + header + palette + bytes(pixels)


def icon_image(picture, size):
    scale = size // 16
    lines = rows(picture, 16, 16)
    xor = bytearray()
    mask_stride = (size + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(size)):
        mask_row = bytearray(mask_stride)
        for x in range(size):
            ink = lines[y // scale][x // scale]
            if ink == '.':
                xor += b'\0\0\0\0'
                mask_row[x // 8] |= 0x80 >> (x % 8)
            else:
                r, g, b = PALETTE[INK[ink]]
                xor += struct.pack('<BBBB', b, g, r, 255)
        mask += mask_row
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    return header + bytes(xor) + bytes(mask)


def icon_file():
    images = [(size, icon_image(ICON, size)) for size in (16, 32, 48)]
    directory = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b'', b''
    for size, image in images:
        entries += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def main():
    here = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).parent
    (here / 'Toolbar.bmp').write_bytes(toolbar_bitmap())
    (here / 'Stampel.ico').write_bytes(icon_file())


if __name__ == '__main__':
    main()
