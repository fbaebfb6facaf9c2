#!/usr/bin/env python3
"""Makes the icons of Numora.exe (resident/res/*.ico) from the pixel art in tools/icons/*.txt.

Each .txt file is one image: one line per row, one character per pixel, in the colours of the
standard 16-colour palette (legend below); '.' is transparent. Each icon holds 16-colour (4 bits
per pixel) images with an AND mask at 32 and 16 px, which every version of Windows reads, and the
sizes the shell asks for at 100 to 200 % (TRUE_COLOUR_SIZES) as 32-bit images with alpha. A size
with pixel art of its own is that art; any other is the largest art resampled by area, so that
edges blend instead of doubling whole pixels (for 16 colours, mapped to the palette).

    tools/make_icons.py          write resident/res/*.ico
    tools/make_icons.py --check  exit 1 when a committed icon differs from its pixel art
"""

import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ART = os.path.join(ROOT, "tools", "icons")
OUT = os.path.join(ROOT, "resident", "res")

# Character -> (index in the standard palette, red, green, blue)
PALETTE = {
    "K": (0, 0x00, 0x00, 0x00),   # black
    "m": (1, 0x80, 0x00, 0x00),   # maroon
    "g": (2, 0x00, 0x80, 0x00),   # green
    "o": (3, 0x80, 0x80, 0x00),   # olive
    "n": (4, 0x00, 0x00, 0x80),   # navy
    "p": (5, 0x80, 0x00, 0x80),   # purple
    "t": (6, 0x00, 0x80, 0x80),   # teal
    "S": (7, 0xC0, 0xC0, 0xC0),   # silver
    "G": (8, 0x80, 0x80, 0x80),   # grey
    "R": (9, 0xFF, 0x00, 0x00),   # red
    "L": (10, 0x00, 0xFF, 0x00),  # lime
    "Y": (11, 0xFF, 0xFF, 0x00),  # yellow
    "B": (12, 0x00, 0x00, 0xFF),  # blue
    "M": (13, 0xFF, 0x00, 0xFF),  # magenta
    "C": (14, 0x00, 0xFF, 0xFF),  # cyan
    "W": (15, 0xFF, 0xFF, 0xFF),  # white
}
TRANSPARENT = "."
TRUE_COLOUR_SIZES = (16, 20, 24, 32, 40, 48)
SIXTEEN_COLOUR_SIZES = (32, 16)  # what systems before XP show

# Icon file -> its images, largest first.
ICONS = {
    "Numora.ico": ["keypad32.txt", "keypad16.txt"],  # 128: the program
    "Alphabet.ico": ["alphabet32.txt"],              # 143: blue E on a grey key
    "Numeric.ico": ["numeric32.txt"],                # 144: black 1 on a grey key
    "PhoneKana.ico": ["phonekana32.txt"],            # 145: red K on a grey key
}


def read_art(name):
    path = os.path.join(ART, name)
    with open(path, encoding="ascii") as f:
        rows = [line.rstrip("\n") for line in f if line.strip()]
    size = len(rows)
    for y, row in enumerate(rows):
        if len(row) != size:
            sys.exit(f"{path}:{y + 1}: {len(row)} pixels, the image is {size} rows high")
        for ch in row:
            if ch != TRANSPARENT and ch not in PALETTE:
                sys.exit(f"{path}:{y + 1}: unknown colour {ch!r}")
    return rows


def row_bytes(bits_per_row):
    return (bits_per_row + 31) // 32 * 4  # rows of a DIB are padded to 32 bits


def dib(rows):
    """The image as an icon stores it: header, palette, colour bits, AND mask, bottom row first."""
    size = len(rows)
    palette = bytearray(64)
    for index, red, green, blue in PALETTE.values():
        palette[index * 4:index * 4 + 4] = bytes((blue, green, red, 0))
    colour = bytearray()
    mask = bytearray()
    for row in reversed(rows):
        line = bytearray(row_bytes(size * 4))
        mask_line = bytearray(row_bytes(size))
        for x, ch in enumerate(row):
            index = 0 if ch == TRANSPARENT else PALETTE[ch][0]
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if ch == TRANSPARENT:
                mask_line[x // 8] |= 0x80 >> (x % 8)
        colour += line
        mask += mask_line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(colour) + len(mask), 0, 0, 16, 0)
    return header + palette + colour + mask


def rgba(rows):
    """The art as rows of (red, green, blue, alpha)."""
    return [[(0, 0, 0, 0) if ch == TRANSPARENT else PALETTE[ch][1:] + (255,) for ch in row]
            for row in rows]


def resample(pixels, size):
    """Area-averaged resampling to size x size, with colours weighted by their alpha."""
    source = len(pixels)
    scale = source / size

    def spans(i):  # (source index, weight) of target index i
        start, end = i * scale, (i + 1) * scale
        return [(s, min(end, s + 1) - max(start, s)) for s in range(int(start), int(-(-end // 1)))
                if min(end, s + 1) > max(start, s)]

    out = []
    for y in range(size):
        row = []
        for x in range(size):
            total = [0.0, 0.0, 0.0, 0.0]
            for sy, wy in spans(y):
                for sx, wx in spans(x):
                    r, g, b, a = pixels[sy][sx]
                    w = wx * wy * a / 255
                    total[0] += r * w
                    total[1] += g * w
                    total[2] += b * w
                    total[3] += wx * wy * a
            area = scale * scale
            alpha = total[3] / area
            if alpha < 1:
                row.append((0, 0, 0, 0))
            else:
                cover = alpha * area / 255
                row.append(tuple(round(c / cover) for c in total[:3]) + (round(alpha),))
        out.append(row)
    return out


def quantize(pixels):
    """Pixel art of the nearest palette colours; a pixel less than half covered is clear."""
    def nearest(r, g, b):
        return min(PALETTE, key=lambda ch: sum((c - p) ** 2
                                               for c, p in zip((r, g, b), PALETTE[ch][1:])))
    return ["".join(TRANSPARENT if a < 128 else nearest(r, g, b) for r, g, b, a in row)
            for row in pixels]


def dib32(pixels):
    """A 32-bit image with alpha as an icon stores it, with an AND mask of its clear pixels."""
    size = len(pixels)
    colour = bytearray()
    mask = bytearray()
    for row in reversed(pixels):
        mask_line = bytearray(row_bytes(size))
        for x, (r, g, b, a) in enumerate(row):
            colour += bytes((b, g, r, a))
            if a == 0:
                mask_line[x // 8] |= 0x80 >> (x % 8)
        mask += mask_line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def icon_file(art_names):
    arts = {len(rows): rows for rows in map(read_art, art_names)}
    largest = arts[max(arts)]
    # (size, colours in the directory entry, bits per pixel, image)
    images = [(size, 16, 4, dib(arts[size] if size in arts else
                                quantize(resample(rgba(largest), size))))
              for size in SIXTEEN_COLOUR_SIZES]
    for size in TRUE_COLOUR_SIZES:
        pixels = rgba(arts[size]) if size in arts else resample(rgba(largest), size)
        images.append((size, 0, 32, dib32(pixels)))
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = len(data) + 16 * len(images)
    for size, colours, bits, image in images:
        data += struct.pack("<BBBBHHII", size % 256, size % 256, colours, 0, 1, bits, len(image),
                            offset)
        offset += len(image)
    return data + b"".join(image for *_, image in images)


def main():
    check = sys.argv[1:] == ["--check"]
    stale = []
    os.makedirs(OUT, exist_ok=True)
    for name, art_names in ICONS.items():
        path = os.path.join(OUT, name)
        data = icon_file(art_names)
        if check:
            with open(path, "rb") as f:
                if f.read() != data:
                    stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if stale:
        sys.exit("icons differ from tools/icons: " + ", ".join(stale) + " (run tools/make_icons.py)")


if __name__ == "__main__":
    main()
