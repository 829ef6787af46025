"""Line and branch coverage of the driver and its libraries, from the counts
that a run of the instrumented suite left in a coverage build.

Every object of the build is read with the mingw gcov in its JSON form; an
object that no test ran counts as never run. The reports are merged by
source file: a line is run when any object built from it ran it (the tag
library's sources are built into several DLLs, one of them with
KIVT_FAULTS; headers are built into many objects), and a branch is taken
when any build of its function took it. Only the project's own folders
are counted; tests, the host program and system headers are not.

Prints lines, branches, and branches without the exception edges that gcov
marks as throw, per folder and in total; writes the same per file, and
every line and branch that no test runs, to <report folder>/uncovered.txt.

Usage: coverage.py <source folder> <build folder> <report folder> [jobs]
"""
import concurrent.futures
import json
import os
import subprocess
import sys

GCOV = "i686-w64-mingw32-gcov"
FOLDERS = ["entry", "driver", "host", "stream", "catalogue", "toolkit"]


class Source:
    """The merged counts of one source file."""

    def __init__(self):
        self.lines = {}     # line number -> times run
        self.branches = {}  # (line, function, index) -> [times taken, throw edge]

    def add(self, line):
        number = line["line_number"]
        self.lines[number] = self.lines.get(number, 0) + line["count"]
        for index, branch in enumerate(line["branches"]):
            key = (number, line.get("function_name", ""), index)
            merged = self.branches.setdefault(key, [0, branch["throw"]])
            merged[0] += branch["count"]


class Tally:
    def __init__(self):
        self.lines = [0, 0]     # run, instrumented
        self.branches = [0, 0]  # taken, all
        self.plain = [0, 0]     # taken, all but throw edges

    def add(self, source):
        self.lines[0] += sum(1 for count in source.lines.values() if count > 0)
        self.lines[1] += len(source.lines)
        for taken, throw in source.branches.values():
            self.branches[0] += taken > 0
            self.branches[1] += 1
            if not throw:
                self.plain[0] += taken > 0
                self.plain[1] += 1

    def merge(self, other):
        for mine, theirs in ((self.lines, other.lines), (self.branches, other.branches),
                             (self.plain, other.plain)):
            mine[0] += theirs[0]
            mine[1] += theirs[1]

    def row(self, name, width):
        cells = [name.ljust(width)]
        for done, total in (self.lines, self.branches, self.plain):
            share = "%5.1f %%" % (100.0 * done / total) if total else "    - "
            cells.append("%s %5d of %-5d" % (share, done, total))
        return "  ".join(cells).rstrip()


def gcov_reports(note, cwd):
    """The JSON documents that gcov writes for one object (one per line)."""
    done = subprocess.run([GCOV, "--json-format", "--stdout", "--branch-probabilities", note],
                          cwd=cwd, capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError("%s %s: %s" % (GCOV, note, done.stderr.strip()))
    return [json.loads(text) for text in done.stdout.splitlines() if text.strip()]


def source_path(name, source_root, build):
    """The absolute path of a source file that gcov names. The build maps the
    source folder to "." and the build folder to "build" in what it records
    (-ffile-prefix-map), so relative names start from those folders."""
    if os.path.isabs(name):
        return os.path.normpath(name)
    first, _, rest = name.partition(os.sep)
    if first == "build":
        return os.path.normpath(os.path.join(build, rest))
    return os.path.normpath(os.path.join(source_root, name))


def collect(source_root, build, jobs):
    notes = []
    for folder, _, names in os.walk(build):
        notes += [os.path.join(folder, name) for name in names if name.endswith(".gcno")]
    prefixes = tuple(os.path.join(source_root, folder) + os.sep for folder in FOLDERS)
    sources = {}
    counted = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        # With --stdout gcov writes no files, so that runs side by side cannot
        # clash over the names of its outputs.
        for reports in pool.map(lambda note: gcov_reports(note, build), notes):
            for report in reports:
                counted += os.path.exists(report["data_file"][:-len(".gcno")] + ".gcda")
                for entry in report["files"]:
                    path = source_path(entry["file"], source_root, build)
                    if not path.startswith(prefixes) or not entry["lines"]:
                        continue
                    source = sources.setdefault(os.path.relpath(path, source_root), Source())
                    for line in entry["lines"]:
                        source.add(line)
    return sources, len(notes), counted


def ranges(numbers):
    """1 2 3 5 -> "1-3, 5"."""
    parts = []
    numbers = sorted(numbers)
    start = previous = numbers[0]
    for number in numbers[1:] + [None]:
        if number is not None and number == previous + 1:
            previous = number
            continue
        parts.append(str(start) if start == previous else "%d-%d" % (start, previous))
        if number is not None:
            start = previous = number
    return ", ".join(parts)


def uncovered(sources, source_root):
    """Each file's lines that no test runs and lines with branches that no
    test takes (throw edges left out), with their text."""
    text = ["lines that no test runs"]
    for name in sorted(sources):
        missed = [number for number, count in sources[name].lines.items() if count == 0]
        if missed:
            text.append("  %s: %s" % (name, ranges(missed)))
    text += ["", "branches that no test takes (line: untaken of all, throw edges left out)"]
    for name in sorted(sources):
        missed = untaken(sources[name])
        if missed:
            text.append("  %s: %s" % (name, ", ".join("%d: %d of %d" % (number, counts[0], counts[1])
                                                      for number, counts in missed)))
    text += ["", "the same with the source text"]
    for name in sorted(sources):
        lines = {number: "not run" for number, count in sources[name].lines.items() if count == 0}
        for number, counts in untaken(sources[name]):
            lines.setdefault(number, "%d of %d branches untaken" % tuple(counts))
        if not lines:
            continue
        with open(os.path.join(source_root, name), errors="replace") as file:
            source_text = file.read().splitlines()
        text.append("  " + name)
        for number in sorted(lines):
            code = source_text[number - 1].strip() if number <= len(source_text) else ""
            text.append("    %5d  %-26s %s" % (number, lines[number], code))
    return text


def untaken(source):
    """(line, [untaken, all]) for each line with a branch no test takes,
    throw edges left out."""
    by_line = {}
    for (number, _, _), (taken, throw) in source.branches.items():
        if not throw:
            counts = by_line.setdefault(number, [0, 0])
            counts[0] += taken == 0
            counts[1] += 1
    return [(number, counts) for number, counts in sorted(by_line.items()) if counts[0]]


def main():
    source_root, build, report = (os.path.realpath(path) for path in sys.argv[1:4])
    jobs = int(sys.argv[4]) if len(sys.argv) > 4 else os.cpu_count() or 1
    sources, objects, counted = collect(source_root, build, jobs)
    width = max(len(name) for name in sources) + 1
    heading = "%s  %-22s  %-22s  %s" % ("".ljust(width), "lines", "branches",
                                        "branches without throw edges")

    folders = {folder: Tally() for folder in FOLDERS}
    per_file = []
    for name in sorted(sources):
        tally = Tally()
        tally.add(sources[name])
        folders[name.split(os.sep)[0]].merge(tally)
        per_file.append(tally.row(name, width))
    total = Tally()
    summary = [heading]
    for folder in FOLDERS:
        total.merge(folders[folder])
        summary.append(folders[folder].row(folder + "/", width))
    summary.append(total.row("total", width))

    os.makedirs(report, exist_ok=True)
    listing = os.path.join(report, "uncovered.txt")
    with open(listing, "w") as out:
        out.write("\n".join(summary + [""] + [heading] + per_file + [""] + uncovered(sources, source_root)) + "\n")
    print("coverage: %d objects read, %d of them run by a test" % (objects, counted))
    print("\n".join(summary))
    print("per file, and every line and branch that no test runs: %s" % listing)


if __name__ == "__main__":
    main()
