#!/usr/bin/env python3
"""Fails when a source file includes a header from a folder that its own
folder may not depend on. The folders depend one way:

    include/                     the contracts with hosts and host libraries
    format/, host/, hosting/     JBIG format knowledge; the driver's side of the
                                 host libraries; what our host programs share
    stream/  <-  driver/, catalogue/  <-  entry/
    toolkit/                     the host libraries, on include/ alone
    tools/, bench/               host programs: the public headers, hosting/, format/

Tests may reach any folder, and no other folder reaches tests/.
Usage: check_includes.py <repository root>
"""
import pathlib
import re
import sys

ALLOWED = {
    "include": set(),
    "format": {"include"},
    "host": {"include"},
    "hosting": {"include"},
    "stream": {"include", "format", "host"},
    "driver": {"include", "format", "host", "stream"},
    "catalogue": {"include", "host", "stream"},
    "entry": {"include", "format", "host", "stream", "driver", "catalogue"},
    "toolkit": {"include"},
    "tools": {"include", "hosting", "format"},
    "bench": {"include", "hosting"},
    "examples": {"include"},
    "tests": None,  # any folder
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = {".c", ".cpp", ".h"}


def main(root: pathlib.Path) -> int:
    faults = []
    # A new folder of sources takes its place in the graph before it is built.
    for top in sorted(p for p in root.iterdir() if p.is_dir() and not p.name.startswith((".", "build"))):
        if top.name not in ALLOWED and any(f.suffix in SOURCES for f in top.rglob("*")):
            faults.append(f"{top.name}/ holds sources but has no place in the folder graph")
    for folder, allowed in ALLOWED.items():
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in SOURCES or not source.is_file():
                continue
            for name in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
                target = (source.parent / name).resolve()
                try:
                    reached = target.relative_to(root.resolve()).parts[0]
                except ValueError:
                    faults.append(f"{source.relative_to(root)}: {name} lies outside the repository")
                    continue
                if reached == folder or allowed is None or reached in allowed:
                    continue
                faults.append(f"{source.relative_to(root)}: {folder}/ may not include {reached}/ ({name})")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
