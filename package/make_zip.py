#!/usr/bin/env python3
"""Packs the files of a manifest into a zip that is the same, byte for byte,
whenever the files are: entries in sorted order, every entry with the same
time, owner-independent attributes, and a SHA256SUMS entry over the others.

Usage: make_zip.py MANIFEST ZIP

MANIFEST holds one line per file: its path in the zip, a tab, and the path of
the file it is made from."""
import hashlib
import os
import sys
import zipfile

# The earliest time a zip entry can carry; any fixed time would do.
ENTRY_TIME = (1980, 1, 1, 0, 0, 0)
UNIX = 3
REGULAR_FILE = 0o100644


def read_manifest(path):
    entries = {}
    with open(path, encoding="utf-8") as manifest:
        for line in manifest:
            line = line.rstrip("\n")
            if not line:
                continue
            name, source = line.split("\t")
            if name in entries:
                sys.exit(f"make_zip: {name} is listed twice")
            entries[name] = source
    return entries


def entry(name):
    info = zipfile.ZipInfo(name, ENTRY_TIME)
    info.create_system = UNIX
    info.external_attr = REGULAR_FILE << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    return info


def main():
    manifest, output = sys.argv[1:3]
    contents = {}
    for name, source in read_manifest(manifest).items():
        with open(source, "rb") as f:
            contents[name] = f.read()
    sums = "".join(f"{hashlib.sha256(contents[name]).hexdigest()}  {name}\n" for name in sorted(contents))
    contents["SHA256SUMS"] = sums.encode("ascii")

    partial = output + ".partial"
    with zipfile.ZipFile(partial, "w") as archive:
        for name in sorted(contents):
            archive.writestr(entry(name), contents[name], compresslevel=9)
    os.replace(partial, output)
    print(f"{output}: {len(contents)} files, {os.path.getsize(output)} bytes")


if __name__ == "__main__":
    main()
