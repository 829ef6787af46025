"""Fixtures for the host program's tests: pictures drawn here, encoded by
jbigkit, and the means to read them back (the 20-byte header, the raster of
a PBM or PGM file) so that a test can say what jbghost must report."""

import os
import re
import struct
import subprocess

# id, picture (kind, width, length, maxval), encoder and its options,
# resolution (x, y) that the driver derives from the page size.
ACCEPTED = [
    ("bilevel-sequential-fax", ("pbm", 1728, 1100, 1), "pbmtojbg", ["-q"], (200, 100)),
    ("bilevel-3-layers-stripes-8", ("pbm", 850, 300, 1), "pbmtojbg", ["-d", "3", "-s", "8"], (100, 100)),
    ("bilevel-6-layers", ("pbm", 640, 400, 1), "pbmtojbg", ["-d", "6"], (75, 75)),
    ("bilevel-300-dpi-options", ("pbm", 2550, 64, 1), "pbmtojbg",
     ["-q", "-p", "64", "-o", "0", "-m", "0"], (300, 300)),
    ("grey-2-planes", ("pgm", 160, 120, 3), "pbmtojbg", [], (200, 200)),
    ("grey-5-planes-binary", ("pgm", 160, 120, 31), "pbmtojbg", ["-b"], (200, 200)),
    ("grey-8-planes", ("pgm", 96, 64, 255), "pbmtojbg", ["-d", "1"], (200, 200)),
    ("t85", ("pbm", 1728, 256, 1), "pbmtojbg85", [], (200, 200)),
]

# Single-plane documents beyond ACCEPTED for the TIFF tests: lengths that a
# NEWLEN marker gives (VLENGTH, from "-Y"), the fax profile, layers and
# orders, odd widths, and marker segments whose bytes look like a NEWLEN.
# id, picture, encoder and its options, real length when the header's YD
# announces another.
TIFF_EXTRA = [
    ("vlength", ("pbm", 200, 120, 1), "pbmtojbg", ["-q", "-Y", "300"], 120),
    ("vlength-layers-2", ("pbm", 301, 150, 1), "pbmtojbg", ["-d", "2", "-Y", "1500"], 150),
    ("vlength-fax-profile", ("pbm", 1728, 240, 1), "pbmtojbg", ["-f", "-Y", "2200"], 240),
    ("vlength-t85", ("pbm", 1728, 300, 1), "pbmtojbg85", ["-Y", "2200", "150"], 300),
    # A comment whose text holds the bytes of a NEWLEN marker of 16843009 lines.
    ("vlength-comment-and-resets", ("pbm", 123, 77, 1), "pbmtojbg",
     ["-r", "-Y", "500", "-C", b"x\xff\x05\x01\x01\x01\x01"], 77),
    ("fax-profile", ("pbm", 1728, 200, 1), "pbmtojbg", ["-f"], None),
    # With differential layers, jbigkit decodes SEQ and HITOLO in a few
    # combinations only (order 7, 9 and 15 among them).
    ("order-seq-sequential", ("pbm", 640, 200, 1), "pbmtojbg", ["-q", "-o", "4"], None),
    ("order-seq-ileave-smid-layers-3", ("pbm", 640, 200, 1), "pbmtojbg", ["-d", "3", "-o", "7"], None),
    ("order-hitolo-smid-layers-2", ("pbm", 640, 200, 1), "pbmtojbg", ["-d", "2", "-o", "9"], None),
    ("order-none-layers-4", ("pbm", 300, 260, 1), "pbmtojbg", ["-d", "4", "-o", "0"], None),
    ("odd-width-17", ("pbm", 17, 33, 1), "pbmtojbg", ["-q"], None),
    ("odd-width-1001-layers-1", ("pbm", 1001, 97, 1), "pbmtojbg", ["-d", "1", "-s", "5"], None),
]

# Files that jbigkit makes and the driver refuses, with the rule they break.
REFUSED_BY_JBIGKIT = [
    ("bilevel-7-layers", ("pbm", 1024, 512, 1), "pbmtojbg", ["-d", "7"], "too-many-layers"),
]

# The first 16 bytes of a Windows icon file with one 32 by 32 image.
ICON_START = bytes.fromhex("0000010001002020100000000000e802")


def _bilevel_rows(width, length):
    row_bytes = (width + 7) // 8
    # The bits after the last pixel of a row are padding: kept 0, as a
    # decoder writes them.
    last = (0xFF << (8 * row_bytes - width)) & 0xFF
    for y in range(length):
        band = (y // 16) % 2
        row = bytearray(((i * 7 + y * 3) % 256) if (band + i // 8) % 2 else 0 for i in range(row_bytes))
        row[-1] &= last
        yield bytes(row)


def draw(path, kind, width, length, maxval):
    """Writes a picture with some structure, so that every bit plane and
    every resolution layer has something to encode."""
    with open(path, "wb") as f:
        if kind == "pbm":
            f.write(b"P4\n%d %d\n" % (width, length))
            f.writelines(_bilevel_rows(width, length))
        else:
            f.write(b"P5\n%d %d\n%d\n" % (width, length, maxval))
            f.write(bytes(((x * maxval) // width + y // 4 + (x ^ y) % 3) % (maxval + 1)
                          for y in range(length) for x in range(width)))


def encode(folder, ident, picture, tool, options):
    """Draws the picture and encodes it; returns (picture path, JBIG path)."""
    kind, width, length, maxval = picture
    image = os.path.join(folder, ident + "." + kind)
    jbg = os.path.join(folder, ident + ".jbg")
    draw(image, kind, width, length, maxval)
    subprocess.run([tool] + list(options) + [image, jbg], check=True)
    return image, jbg


def header(data):
    """The header fields of a JBIG file's first 20 bytes, as jbghost names them."""
    dl, d, p, fill, xd, yd, l0, mx, my, order, options = struct.unpack(">BBBBIIIBBBB", data[:20])
    return {"DL": dl, "D": d, "P": p, "fill": fill, "XD": xd, "YD": yd, "L0": l0,
            "MX": mx, "MY": my, "order": order, "options": options}


def patched(data, **fields):
    """The file's bytes with header fields replaced."""
    h = header(data)
    h.update(fields)
    return struct.pack(">BBBBIIIBBBB", h["DL"], h["D"], h["P"], h["fill"], h["XD"], h["YD"], h["L0"],
                       h["MX"], h["MY"], h["order"], h["options"]) + data[20:]


def build_corpus():
    """(file, picture) of every single-plane document that the build's
    fixture corpus holds and that the driver opens."""
    folder = os.path.join(os.environ["JBGHOST_BUILD"], "fixtures", "jbig")
    with open(os.path.join(folder, "corpus.txt")) as f:
        rows = [line.split() for line in f if line.strip()]
    return [(os.path.join(folder, "jbig", row[0]), os.path.join(folder, "pictures", row[1]))
            for row in rows if row[4] == "1" and row[7] == "open"]


def raster(path):
    """(kind, width, length, maxval, pixel bytes) of a PBM or PGM file, whatever
    its header layout: jbgtopbm pads its numbers."""
    with open(path, "rb") as f:
        data = f.read()
    space = rb"(?:\s|#[^\n]*\n)+"
    number = space + rb"(\d+)"
    m = re.match(rb"P4" + number + number + rb"\s", data) or \
        re.match(rb"P5" + number + number + number + rb"\s", data)
    if not m:
        raise ValueError(path + ": not a PBM or PGM file")
    maxval = int(m.group(3)) if data[1:2] == b"5" else 1
    return data[1:2], int(m.group(1)), int(m.group(2)), maxval, data[m.end():]


def decode(jbg, out, encoder_options=()):
    """Decodes with jbigkit's jbgtopbm; returns the raster. Planes that the
    encoder wrote in binary code (-b) are decoded as such."""
    options = ["-b"] if "-b" in encoder_options else []
    subprocess.run(["jbgtopbm"] + options + [jbg, out], check=True)
    return raster(out)
