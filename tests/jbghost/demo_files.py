"""Checks that the README's list of the files that `make demo` leaves is
what the demo left: every listed file is there, and every file there is
listed (the step reports, *.txt, as a group).

    python3 demo_files.py <build folder>"""

import os
import re
import sys

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def listed():
    with open(os.path.join(REPO, "README.md"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"Its files are in `build/demo/`:(.*?)per step\.", text, re.S)
    if not m:
        sys.exit("README.md: no list of the demo's files")
    return set(re.findall(r"`([^`]+)`", m.group(1)))


def left(demo):
    found = set()
    for root, _, files in os.walk(demo):
        for name in files:
            found.add(os.path.relpath(os.path.join(root, name), demo))
    return found


def main():
    demo = os.path.join(sys.argv[1], "demo")
    names, files = listed(), left(demo)
    missing = sorted(n for n in names if n != ".txt" and n not in files)
    unlisted = sorted(f for f in files if f not in names and not f.endswith(".txt"))
    for name in missing:
        print(f"listed in README.md, not left by the demo: {name}")
    for name in unlisted:
        print(f"left by the demo, not listed in README.md: {name}")
    if missing or unlisted:
        sys.exit(1)
    print(f"README.md lists the {len(files)} files that the demo left")


if __name__ == "__main__":
    main()
