#!/usr/bin/env python3
"""Makes the banner of setup.exe (setup/res/banner.bmp) from the description below.

The banner is 627 x 128 pixels, 16 colours (4 bits per pixel, the standard palette), white
lettering on black: the setup program copies it onto its navy background with a bitwise OR, so
the black shows navy and the lettering white. ImageMagick draws the lettering with the IPA
Gothic font (fonts-ipafont); its edges are kept in the palette's greys.

    tools/make_banner.py    write setup/res/banner.bmp
"""

import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "setup", "res", "banner.bmp")
WIDTH, HEIGHT = 627, 128
FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf"

# The lettering: text, point size, left edge and baseline in pixels.
LETTERING = [
    ("ヌモラ", 64, 28, 88),                 # the product name
    ("セットアップウィザード", 30, 330, 86),  # "setup wizard", after a wide gap
]

# Grey level (0-255) -> index in the standard palette: black, grey, silver, white.
LEVELS = [(0, 0), (0x80, 8), (0xC0, 7), (0xFF, 15)]
PALETTE = [(0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
           (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
           (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
           (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF)]


def render_grey():
    """The lettering as 8-bit grey pixels, top row first."""
    command = ["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:black", "-font", FONT,
               "-fill", "white"]
    for text, size, x, baseline in LETTERING:
        command += ["-pointsize", str(size), "-annotate", f"+{x}+{baseline}", text]
    with tempfile.TemporaryDirectory() as work:
        grey = os.path.join(work, "banner.gray")
        subprocess.run(command + ["-colorspace", "Gray", "-depth", "8", f"gray:{grey}"],
                       check=True)
        with open(grey, "rb") as f:
            data = f.read()
    if len(data) != WIDTH * HEIGHT:
        sys.exit(f"convert gave {len(data)} pixels, not {WIDTH * HEIGHT}")
    return [data[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]


def nearest_index(level):
    return min(LEVELS, key=lambda entry: abs(entry[0] - level))[1]


def bmp(rows):
    stride = (WIDTH * 4 + 31) // 32 * 4
    bits = bytearray()
    for row in reversed(rows):  # bottom row first
        line = bytearray(stride)
        for x, level in enumerate(row):
            line[x // 2] |= nearest_index(level) << (4 if x % 2 == 0 else 0)
        bits += line
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, WIDTH, HEIGHT, 1, 4, 0, len(bits), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(palette)
    header = struct.pack("<2sIHHI", b"BM", offset + len(bits), 0, 0, offset)
    return header + info + palette + bits


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(bmp(render_grey()))


if __name__ == "__main__":
    main()
