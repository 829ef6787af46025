#!/usr/bin/python3
"""Draws the pages that the loopback servers serve and encodes them with
pbmtojbg: a small page that one read of the library delivers whole, and a
large one that arrives in many pieces. Usage: draw_pages.py <folder>"""
import os
import subprocess
import sys


def draw(width, height, ink):
    """A P4 image whose pixel (x, y) is black when ink(x, y) is true."""
    rows = bytearray()
    for y in range(height):
        row = bytearray((width + 7) // 8)
        for x in range(width):
            if ink(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        rows += row
    return b"P4\n%d %d\n" % (width, height) + bytes(rows)


def frame_and_shapes(width, height):
    def ink(x, y):
        border = x < 3 or y < 3 or x >= width - 3 or y >= height - 3
        diagonal = abs(x * height - y * width) < width * 2
        disc = (x - width // 3) ** 2 + (y - height // 2) ** 2 < (height // 4) ** 2
        return border or diagonal or disc
    return ink


def speckled(width, height):
    """Shapes over a field of pseudo-random specks, which JBIG cannot shrink
    much: the encoded page stays hundreds of kilobytes long."""
    shapes = frame_and_shapes(width, height)
    state = [12345]

    def ink(x, y):
        state[0] = (state[0] * 1103515245 + 12345) & 0x7FFFFFFF
        return shapes(x, y) or (state[0] >> 16) & 1
    return ink


def encode(folder, name, width, height, ink, options):
    pbm = os.path.join(folder, name + ".pbm")
    with open(pbm, "wb") as out:
        out.write(draw(width, height, ink))
    subprocess.run(["pbmtojbg", *options, pbm, os.path.join(folder, name + ".jbg")], check=True)
    os.remove(pbm)


def main():
    folder = sys.argv[1]
    os.makedirs(os.path.join(folder, "docs"), exist_ok=True)
    encode(folder, "small", 240, 120, frame_and_shapes(240, 120), [])
    encode(folder, "large", 1728, 1400, speckled(1728, 1400), ["-q"])
    encode(os.path.join(folder, "docs"), "relative", 300, 200, frame_and_shapes(300, 200), ["-d", "2"])


if __name__ == "__main__":
    main()
