#!/usr/bin/env python3
"""Makes the key-label picture of Numora.exe (resident/res/Label.bmp, bitmap 147) from the legends
table tools/label/legends.txt.

The picture is 186 x 197 pixels with a 256-colour palette (the standard 16 colours first), a grid
of dashed cut lines with cross marks where they meet, and in each cell the key's legend in black,
the kana legend in red and the letter legend in blue, drawn without anti-aliasing so that only
those colours and white appear. At these sizes a glyph is only a few pixels wide: the Latin
legends are drawn in DejaVu Sans Mono (fonts-dejavu-core), whose hinting keeps the strokes on
whole pixels (N stays apart from H, and the letters of a legend stand evenly apart), the kana in
IPA Gothic (fonts-ipafont-gothic).

    tools/make_label.py          write resident/res/Label.bmp
    tools/make_label.py --check  exit 1 when the committed picture differs from the table

The check compares exactly: a changed legend may differ by a few dozen pixels only (か and き
differ in 34), and tools/setup.sh installs the same fonts and renderer (Debian 12's
fonts-dejavu-core, fonts-ipafont-gothic and python3-pil) everywhere.
"""

import os
import struct
import sys

from PIL import Image, ImageDraw, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEGENDS = os.path.join(ROOT, "tools", "label", "legends.txt")
OUT = os.path.join(ROOT, "resident", "res", "Label.bmp")
LATIN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
KANA_FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf"

WIDTH, HEIGHT = 186, 197
CUT_X = (1, 43, 85, 127, 169)
CUT_Y = (0, 38, 76, 114, 152, 191)
DASH = 2         # dash and gap length of the cut lines
CROSS_ARM = 2    # pixels of a cross mark's arm beyond the meeting point

# Palette indices: the standard 16-colour palette, as the icons use it; the rest black.
BLACK, RED, BLUE, WHITE = 0, 9, 12, 15
STANDARD16 = [(0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
              (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
              (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
              (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]

# Lines of a cell: (colour, font, size, top offset in the cell).
KEY_LINE = (BLACK, LATIN_FONT, 11, 1)
KANA_LINE = (RED, KANA_FONT, 12, 13)
LETTER_LINE = (BLUE, LATIN_FONT, 11, 24)
KEY_WORD_STEP = 12  # a further word of a key legend stands this far below the one before
# A key legend at the bottom of its cell (Enter): a size smaller, so that it stands clear of the
# cell's cut lines on every side.
BOTTOM_SIZE, BOTTOM_MARGIN = 10, 5


def read_legends():
    """Rows of (row, column, key words, kana, letters, bottom), from the table."""
    cells = []
    with open(LEGENDS, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            if not line.strip() or line.startswith("#"):
                continue
            fields = [field.strip() for field in line.rstrip("\n").split("|")]
            if len(fields) not in (4, 5) or len(fields[0].split()) != 2:
                sys.exit(f"{LEGENDS}:{number}: expected 'row col | key | kana | letters [| bottom]'")
            row, column = map(int, fields[0].split())
            bottom = len(fields) == 5 and fields[4] == "bottom"
            cells.append((row, column, fields[1].split(), fields[2], fields[3], bottom))
    return cells


def cell_box(row, column):
    return CUT_X[column - 1], CUT_Y[row - 1], CUT_X[column], CUT_Y[row]


def draw_cut_lines(pixels):
    for x in CUT_X:
        for y in range(CUT_Y[0], CUT_Y[-1] + 1):
            if (y - CUT_Y[0]) % (2 * DASH) < DASH:
                pixels[y][x] = BLACK
    for y in CUT_Y:
        for x in range(CUT_X[0], CUT_X[-1] + 1):
            if (x - CUT_X[0]) % (2 * DASH) < DASH:
                pixels[y][x] = BLACK
    # Cross marks; outside the grid the picture stays white.
    for x in CUT_X:
        for y in CUT_Y:
            for d in range(-CROSS_ARM, CROSS_ARM + 1):
                if CUT_Y[0] <= y + d <= CUT_Y[-1]:
                    pixels[y + d][x] = BLACK
                if CUT_X[0] <= x + d <= CUT_X[-1]:
                    pixels[y][x + d] = BLACK


def draw_text(pixels, text, centre_x, top, colour, face, size):
    """The text centred on centre_x, the top of its line at top, in one colour without
    anti-aliasing."""
    font = ImageFont.truetype(face, size)
    mask = Image.new("1", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(mask)
    draw.fontmode = "1"
    left, _, right, _ = draw.textbbox((0, 0), text, font=font)
    draw.text((centre_x - (right - left) // 2 - left, top), text, fill=1, font=font)
    for y in range(HEIGHT):
        for x in range(WIDTH):
            if mask.getpixel((x, y)):
                pixels[y][x] = colour


def draw_cell(pixels, row, column, key_words, kana, letters, bottom):
    left, top, right, bottom_edge = cell_box(row, column)
    centre = (left + right + 1) // 2
    colour, face, size, offset = KEY_LINE
    if bottom:
        size = BOTTOM_SIZE
        offset = bottom_edge - top - size - BOTTOM_MARGIN
    for i, word in enumerate(key_words):
        draw_text(pixels, word, centre, top + offset + i * KEY_WORD_STEP, colour, face, size)
    for text, (colour, face, size, offset) in ((kana, KANA_LINE), (letters, LETTER_LINE)):
        if text:
            draw_text(pixels, text, centre, top + offset, colour, face, size)


def picture():
    """The picture as rows of palette indices, top row first."""
    pixels = [[WHITE] * WIDTH for _ in range(HEIGHT)]
    draw_cut_lines(pixels)
    for cell in read_legends():
        draw_cell(pixels, *cell)
    return pixels


def bmp(pixels):
    """An 8-bit BMP file with a 256-entry palette, bottom row first."""
    palette = bytearray(256 * 4)
    for index, (red, green, blue) in enumerate(STANDARD16):
        palette[index * 4:index * 4 + 4] = bytes((blue, green, red, 0))
    stride = (WIDTH + 3) // 4 * 4
    bits = b"".join(bytes(row) + bytes(stride - WIDTH) for row in reversed(pixels))
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 8, 0, len(bits), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + bytes(palette) + bits


def main():
    data = bmp(picture())
    if sys.argv[1:] == ["--check"]:
        with open(OUT, "rb") as f:
            if f.read() != data:
                sys.exit(f"{OUT} differs from {LEGENDS} (run tools/make_label.py)")
        return
    with open(OUT, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
