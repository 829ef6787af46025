"""End-to-end tests of the host program jbghost, run through its launcher
bin/jbghost (Wine) on files that jbigkit makes from pictures drawn here.

    python3 jbghost_test.py [TestClass ...]

JBGHOST_BUILD names the build folder (ctest sets it); each test class works
in a folder of its own under the current folder, kept after the run."""

import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corpus  # noqa: E402

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
LAUNCHER = os.path.join(REPO, "bin", "jbghost")
PYTHON = "/usr/bin/python3"

ERR_UNSUPPORTED_DOCUMENT = -4453
ERR_OPEN_FAILED = -4515

# The page tags of a document, in the driver's order: number, TIFF name, type.
PAGE_TAGS = [
    (262, "PhotometricInterpretation", "SHORT"),
    (258, "BitsPerSample", "LONG"),
    (282, "XResolution", "RATIONAL"),
    (283, "YResolution", "RATIONAL"),
    (277, "SamplesPerPixel", "LONG"),
    (256, "ImageWidth", "LONG"),
    (257, "ImageLength", "LONG"),
    (274, "Orientation", "SHORT"),
    (259, "Compression", "LONG"),
]


class Result:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout.decode("utf-8")
        self.err = completed.stderr.decode("utf-8")

    def json(self):
        return json.loads(self.out)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def jbghost(*args, cwd=None):
    return Result(subprocess.run([LAUNCHER] + list(args), cwd=cwd, capture_output=True, timeout=120))


def digest(path):
    """SHA-256 of a file's size and bytes. The bytes of a sparse file are read
    from its data extents only: the holes between them read as zeros."""
    h = hashlib.sha256()
    with open(path, "rb") as f:
        size = os.fstat(f.fileno()).st_size
        h.update(b"%d bytes" % size)
        offset = 0
        while offset < size:
            try:
                start = os.lseek(f.fileno(), offset, os.SEEK_DATA)
                end = os.lseek(f.fileno(), start, os.SEEK_HOLE)
            except OSError:
                break  # only a hole is left
            h.update(b"@%d:" % start)
            f.seek(start)
            while start < end:
                chunk = f.read(min(end - start, 1 << 20))
                h.update(chunk)
                start += len(chunk)
            offset = end
    return h.hexdigest()


def tree(folder):
    """Every file and folder under `folder`, with what it holds: a digest,
    where a link leads, or that it is a folder."""
    found = {}
    for root, folders, files in os.walk(folder):
        for name in folders + files:
            path = os.path.join(root, name)
            key = os.path.relpath(path, folder)
            if os.path.islink(path):
                found[key] = "link to " + os.readlink(path)
            elif os.path.isdir(path):
                found[key] = "folder"
            else:
                found[key] = digest(path)
    return found


def sparse(path, head, size):
    """A file of `size` bytes that begins with `head`; the rest is a hole."""
    with open(path, "wb") as f:
        f.write(head)
        f.truncate(size)
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_server(server, port):
    """Returns once the loopback server listens on port; stops it after 10 s."""
    deadline = time.time() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), 0.2).close()
            return
        except OSError:
            if time.time() > deadline:
                server.terminate()
                raise
            time.sleep(0.1)


def peak_memory(*args):
    """Exit status and peak resident memory in KiB of one jbghost run (the
    Wine process that runs jbghost.exe), its standard output dropped."""
    pid = os.posix_spawn(LAUNCHER, [LAUNCHER] + list(args), os.environ,
                         file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_maxrss


def on_a_terminal(arguments, cwd):
    """Runs jbghost with standard error on a pseudo-terminal and standard
    output away; gives its status and what the terminal showed, without
    escape sequences and white space."""
    command = f"{LAUNCHER} {arguments} >/dev/null"
    done = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=cwd, capture_output=True, timeout=120)
    shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", done.stdout).decode("utf-8", "replace")
    return done.returncode, shown


def expected_tags(head, dpi):
    values = {262: [0 if head["P"] == 1 else 1], 258: [head["P"]], 282: [[dpi[0], 1]], 283: [[dpi[1], 1]],
              277: [1], 256: [head["XD"]], 257: [head["YD"]], 274: [1], 259: [34661]}
    return [{"number": n, "name": name, "type": t, "values": values[n]} for n, name, t in PAGE_TAGS]


class Fixture(unittest.TestCase):
    """A folder of its own for each class, emptied when the class starts."""

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(os.getcwd(), cls.__name__)
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.makedirs(cls.folder)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def write(self, name, data):
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def small_document(self):
        """A small valid document: 64 by 40 pixels, sequential."""
        _, jbg = corpus.encode(self.folder, "small", ("pbm", 64, 40, 1), "pbmtojbg", ["-q"])
        return read(jbg)


class InfoTest(Fixture):
    def test_accepted_documents_report_header_size_and_page_tags(self):
        files = []
        for ident, picture, tool, options, dpi in corpus.ACCEPTED:
            _, jbg = corpus.encode(self.folder, ident, picture, tool, options)
            files.append((ident, jbg, dpi))
        result = jbghost("info", "--json", *[jbg for _, jbg, _ in files], cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        documents = result.json()["documents"]
        self.assertEqual(len(documents), len(files))
        for (ident, jbg, dpi), document in zip(files, documents):
            with self.subTest(id=ident):
                data = read(jbg)
                head = corpus.header(data)
                self.assertEqual(document["name"], jbg)
                self.assertTrue(document["accepted"])
                self.assertEqual(document["pages"], 1)
                self.assertEqual(document["size"], len(data))
                self.assertEqual(document["header"], head)
                tags = [{k: t[k] for k in ("number", "name", "type", "values")} for t in document["tags"]]
                self.assertEqual(tags, expected_tags(head, dpi))

    def test_text_report_names_fields_flags_and_tag_values(self):
        _, jbg = corpus.encode(self.folder, "fax", ("pbm", 1728, 1100, 1), "pbmtojbg", ["-d", "2"])
        result = jbghost("info", "fax.jbg", cwd=self.folder)
        self.assertEqual(result.status, 0, result.err)
        size = os.path.getsize(jbg)
        for pattern in [rf"^fax\.jbg: accepted, 1 page, {size} bytes$",
                        r"^    D\s+2\s+differential layers$",
                        r"^    XD\s+1728\s+width in pixels$",
                        r"^    order\s+3\s+ILEAVE SMID$",
                        r"^    options\s+28\s+TPDON TPBON DPON$",
                        r"^    262\s+PhotometricInterpretation\s+SHORT\s+0 \(WhiteIsZero\)$",
                        r"^    283\s+YResolution\s+RATIONAL\s+100/1$",
                        r"^    259\s+Compression\s+LONG\s+34661 \(JBIG\)$"]:
            with self.subTest(pattern=pattern):
                self.assertRegex(result.out, re.compile(pattern, re.M))

    def test_refused_documents_name_the_header_rule(self):
        good = self.small_document()
        yd = corpus.header(good)["YD"]
        cases = [
            # id, file bytes, rule id, words of the explanation
            ("DL above D", corpus.patched(good, DL=1, D=0), "layers-order", "DL <= D", "DL is 1, D is 0"),
            ("D = 7", corpus.patched(good, D=7), "too-many-layers", "D <= 6", "D is 7"),
            ("fill = 1", corpus.patched(good, fill=1), "fill-not-zero", "fill = 0", "fill is 1"),
            ("P = 9", corpus.patched(good, P=9), "too-many-planes", "P <= 8", "P is 9"),
            ("P = 0", corpus.patched(good, P=0), "no-planes", "P >= 1", "P is 0"),
            ("XD = 15", corpus.patched(good, XD=15), "too-narrow", "XD >= 16", "XD is 15"),
            ("L0 = YD + 1", corpus.patched(good, L0=yd + 1), "stripe-too-long", "L0 <= YD",
             f"L0 is {yd + 1}, YD is {yd}"),
            ("MY = 1", corpus.patched(good, MY=1), "my-not-zero", "MY = 0", "MY is 1"),
            ("icon", corpus.ICON_START + bytes([40, 0, 0, 0]) + good[20:], "icon-header", "Windows icon", ""),
            ("19 bytes", good[:19], "short-file", "holds 19 bytes", "fewer than the 20 bytes"),
            ("empty", b"", "short-file", "holds 0 bytes", "fewer than the 20 bytes"),
        ]
        names = [self.write(f"refused-{i}.jbg", data) for i, (_, data, *_) in enumerate(cases)]
        for ident, picture, tool, options, rule in corpus.REFUSED_BY_JBIGKIT:
            _, jbg = corpus.encode(self.folder, ident, picture, tool, options)
            cases.append((ident, read(jbg), rule, "D <= 6", "D is 7"))
            names.append(jbg)
        result = jbghost("info", "--json", *names, cwd=self.folder)
        self.assertEqual(result.status, 1, result.err)
        documents = result.json()["documents"]
        for (ident, data, rule, words, values), document in zip(cases, documents):
            with self.subTest(id=ident):
                self.assertFalse(document["accepted"])
                self.assertEqual(document["step"], "open")
                self.assertEqual(document["code"], ERR_UNSUPPORTED_DOCUMENT)
                self.assertEqual(document["codeName"], "ERR_UNSUPPORTED_DOCUMENT")
                self.assertEqual(document["rule"], rule)
                self.assertIn(words, document["ruleText"])
                self.assertIn(values, document["ruleText"])
                self.assertEqual(document["size"], len(data))
                self.assertEqual(document["header"], corpus.header(data) if len(data) >= 20 else None)

        text = jbghost("info", names[1], cwd=self.folder)
        self.assertEqual(text.status, 1)
        self.assertIn("refused at open: ERR_UNSUPPORTED_DOCUMENT: the document is not a JBIG file", text.out)
        self.assertIn("header rule broken: D <= 6: at most 6 differential layers (D is 7)", text.out)

    def test_missing_file_and_memory_names(self):
        data = self.small_document()
        self.write("small-copy.jbg", data)
        cases = [
            # id, arguments, exit status, code or None when accepted, words of the note
            ("missing file", ["nothing-here.jbg"], 1, ERR_OPEN_FAILED, "not found"),
            ("memory file not loaded", ["mem:page.jbg"], 1, ERR_OPEN_FAILED, "--load FILE"),
            ("memory file loaded", ["mem:page.jbg", "--load", "small-copy.jbg"], 0, None, None),
            ("load fills every memory name", ["mem:a", "mem:b", "--load", "small-copy.jbg"], 0, None, None),
        ]
        for ident, args, status, code, note in cases:
            with self.subTest(id=ident):
                result = jbghost("info", "--json", *args, cwd=self.folder)
                self.assertEqual(result.status, status, result.err)
                for document in result.json()["documents"]:
                    if code is None:
                        self.assertTrue(document["accepted"])
                        self.assertEqual(document["size"], len(data))
                    else:
                        self.assertEqual(document["code"], code)
                        self.assertIn(note.lower(), document["note"].lower())
        # Reading never creates: the driver's default open flags would.
        self.assertFalse(os.path.exists(self.path("nothing-here.jbg")))
        result = jbghost("info", "mem:x", "--load", "nothing-here.jbg", cwd=self.folder)
        self.assertEqual(result.status, 1)
        self.assertIn("cannot read nothing-here.jbg", result.err)


class UsageTest(Fixture):
    def test_bad_usage_exits_2_and_says_why(self):
        cases = [
            # id, arguments, words of the message
            ("no command", [], "no command given"),
            ("unknown command", ["frobnicate"], "unknown command 'frobnicate'"),
            ("unknown command in other letters", ["prüfen"], "unknown command 'prüfen'"),
            ("info without names", ["info"], "info takes NAME..."),
            ("copy with one operand", ["copy", "a.jbg"], "copy takes SOURCE DEST"),
            ("copy with three operands", ["copy", "a", "b", "c"], "copy takes SOURCE DEST"),
            ("tiff with one operand", ["tiff", "a.jbg"], "tiff takes SOURCE DEST"),
            ("json on tiff", ["tiff", "a", "b", "--json"], "tiff does not take --json"),
            ("load for tiff's destination", ["tiff", "a.jbg", "mem:b", "--load", "f"],
             "--load needs a mem: name to read"),
            ("create without sizes", ["create", "a", "b"], "create needs --width W and --length L"),
            ("create without length", ["create", "a", "b", "--width", "10"], "create needs --width W and --length L"),
            ("width not a number", ["create", "a", "b", "--width", "ten", "--length", "5"],
             "--width needs a number from 0 to 4294967295, not 'ten'"),
            ("width too large", ["create", "a", "b", "--width=4294967296", "--length", "5"],
             "--width needs a number from 0 to 4294967295, not '4294967296'"),
            ("length without value", ["create", "a", "b", "--width", "5", "--length"], "--length needs a number"),
            ("formats with an operand", ["formats", "x"], "formats takes no operands"),
            ("json on copy", ["copy", "a", "b", "--json"], "copy does not take --json"),
            ("size on info", ["info", "a", "--width", "5"], "info does not take --width"),
            ("unknown option", ["info", "a", "--bogus"], "unknown option '--bogus'"),
            ("load without file", ["info", "mem:a", "--load"], "--load needs a file"),
            ("load twice", ["info", "mem:a", "--load", "f", "--load", "g"], "--load may be given once"),
            ("load without memory name", ["info", "a.jbg", "--load", "f"], "--load needs a mem: name to read"),
            ("load for copy's destination", ["copy", "a.jbg", "mem:b", "--load", "f"],
             "--load needs a mem: name to read"),
            ("check without paths", ["check"], "check takes PATH..."),
        ]
        for ident, args, words in cases:
            with self.subTest(id=ident):
                result = jbghost(*args, cwd=self.folder)
                self.assertEqual(result.status, 2)
                self.assertEqual(result.out, "")
                self.assertIn("jbghost: " + words, result.err)
                self.assertIn("Try 'jbghost --help'.", result.err)

    def test_help(self):
        for args in (["--help"], ["-h"], ["info", "a.jbg", "--help"], ["frobnicate", "--help"]):
            with self.subTest(args=args):
                result = jbghost(*args)
                self.assertEqual(result.status, 0)
                self.assertTrue(result.out.startswith("usage: jbghost COMMAND"))
                for command in ("info NAME...", "copy SOURCE DEST", "create DATA DEST --width W --length L",
                                "tiff SOURCE DEST", "create TIFF DEST",
                                "formats", "check PATH...", "--json", "--load FILE",
                                "a complete encoded JBIG stream with its\n                        20-byte header",
                                "16 to 4294967295", "L0 to 4294967295"):
                    self.assertIn(command, result.out)
        # After "--", "--help" is an operand like any other.
        result = jbghost("info", "--", "--help", cwd=self.folder)
        self.assertEqual(result.status, 1)
        self.assertIn("--help: refused at open", result.out)


class CopyCreateTest(Fixture):
    def test_copy_is_identical_and_decodes_to_the_picture(self):
        for ident, picture, tool, options, _ in corpus.ACCEPTED:
            with self.subTest(id=ident):
                image, jbg = corpus.encode(self.folder, ident, picture, tool, options)
                dest = self.path(ident + "-copy.jbg")
                result = jbghost("copy", jbg, dest)
                self.assertEqual(result.status, 0, result.out + result.err)
                self.assertIn("9 page tags carried over", result.out)
                self.assertIn("identical byte for byte", result.out)
                self.assertEqual(read(dest), read(jbg))
                self.assertEqual(corpus.decode(dest, self.path(ident + "-copy." + picture[0]), options),
                                 corpus.raster(image))

    def test_copy_through_memory_and_refusals(self):
        data = self.small_document()
        self.write("bad.jbg", corpus.patched(data, P=0))
        cases = [
            # id, arguments, exit status, words of the output, file that must hold `data` afterwards
            ("memory source", ["mem:src", "from-memory.jbg", "--load", "small.jbg"], 0,
             "identical byte for byte", "from-memory.jbg"),
            ("memory destination", ["small.jbg", "mem:dest"], 0, "verify: mem:dest opens", None),
            ("refused source", ["bad.jbg", "never.jbg"], 1,
             "copy: bad.jbg refused at open: ERR_UNSUPPORTED_DOCUMENT", None),
            ("missing source", ["missing.jbg", "never.jbg"], 1, "ERR_OPEN_FAILED", None),
            ("destination in a missing folder", ["small.jbg", "no-folder/x.jbg"], 1,
             "copy: no-folder/x.jbg failed at create: no new file can be made in its folder", None),
        ]
        for ident, args, status, words, holds in cases:
            with self.subTest(id=ident):
                result = jbghost("copy", *args, cwd=self.folder)
                self.assertEqual(result.status, status, result.out + result.err)
                self.assertIn(words, result.out)
                if holds:
                    self.assertEqual(read(self.path(holds)), data)
        self.assertFalse(os.path.exists(self.path("never.jbg")))
        self.assertIn("P >= 1", jbghost("copy", "bad.jbg", "never.jbg", cwd=self.folder).out)

    def test_copy_onto_itself_is_refused_before_anything_is_written(self):
        data = self.small_document()
        for name, make in (("hard.jbg", os.link), ("soft.jbg", os.symlink)):
            if os.path.lexists(self.path(name)):
                os.remove(self.path(name))
            make("small.jbg", self.path(name)) if make is os.symlink else make(self.path("small.jbg"), self.path(name))
        cases = [
            # id, source, destination
            ("same name", "small.jbg", "small.jbg"),
            ("other spelling", "small.jbg", "./SMALL.JBG"),
            ("absolute", "small.jbg", self.path("small.jbg")),
            ("memory", "mem:a", "mem:a"),
            ("hard link as destination", "small.jbg", "hard.jbg"),
            ("symbolic link as destination", "small.jbg", "soft.jbg"),
            ("symbolic link as source", "soft.jbg", "small.jbg"),
        ]
        for ident, source, dest in cases:
            with self.subTest(id=ident):
                result = jbghost("copy", source, dest, cwd=self.folder)
                self.assertEqual(result.status, 2)
                self.assertIn("are the same file", result.err)
                self.assertEqual(read(self.path("small.jbg")), data)
                self.assertTrue(os.path.islink(self.path("soft.jbg")))

    def test_copy_onto_a_symbolic_link_replaces_the_file_it_leads_to(self):
        data = self.small_document()
        self.write("target.jbg", b"old bytes")
        if os.path.lexists(self.path("link.jbg")):
            os.remove(self.path("link.jbg"))
        os.symlink("target.jbg", self.path("link.jbg"))
        result = jbghost("copy", "small.jbg", "link.jbg", cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        self.assertTrue(os.path.islink(self.path("link.jbg")))
        self.assertEqual(read(self.path("target.jbg")), data)

    def test_create_has_the_driver_patch_width_and_length(self):
        rows = [
            # id, picture, encoder options
            ("bilevel", ("pbm", 1728, 300, 1), ["-q"]),
            ("grey-4-planes-layers", ("pgm", 200, 150, 15), ["-d", "2"]),
        ]
        for ident, picture, options in rows:
            with self.subTest(id=ident):
                image, jbg = corpus.encode(self.folder, ident, picture, "pbmtojbg", options)
                encoded = read(jbg)
                data = self.write(ident + ".data", corpus.patched(encoded, XD=0, YD=0))
                dest = self.path(ident + "-created.jbg")
                result = jbghost("create", data, dest, "--width", str(picture[1]), "--length", str(picture[2]))
                self.assertEqual(result.status, 0, result.out + result.err)
                self.assertIn(f"header width {picture[1]} and length {picture[2]} patched", result.out)
                self.assertIn("identical byte for byte", result.out)
                self.assertEqual(read(dest), encoded)
                self.assertEqual(corpus.decode(dest, self.path(ident + "-created." + picture[0])),
                                 corpus.raster(image))

    def test_create_checks_data_and_sizes_before_writing(self):
        data = self.small_document()
        l0 = corpus.header(data)["L0"]
        self.write("zeroed.data", corpus.patched(data, XD=0, YD=0))
        self.write("empty.data", b"")
        self.write("short.data", data[:19])
        self.write("text.data", b"Dear reader, this is a letter and no JBIG stream at all.\n")
        self.write("seven-layers.data", corpus.patched(data, D=7))
        cases = [
            # id, DATA, width, length, words of the output
            ("width 10", "zeroed.data", 10, 40, "with width 10 and length 40 breaks a header rule: XD >= 16"),
            ("width 0", "zeroed.data", 0, 40, "XD >= 16: the page must be at least 16 pixels wide (XD is 0)"),
            ("length 0", "zeroed.data", 64, 0, f"L0 <= YD: a stripe may not be longer than the page (L0 is {l0}, YD is 0)"),
            ("length below L0", "zeroed.data", 64, l0 - 1, "L0 <= YD"),
            ("empty DATA", "empty.data", 64, 40, "empty.data is no JBIG stream: it holds 0 bytes"),
            ("19 bytes of DATA", "short.data", 64, 40, "it holds 19 bytes, fewer than the 20 bytes of a JBIG header"),
            ("text DATA", "text.data", 64, 40, "breaks a header rule: D <= 6: at most 6 differential layers (D is 101)"),
            ("a rule of DATA's own", "seven-layers.data", 64, 40, "D <= 6"),
            ("missing DATA", "nothing.data", 64, 40, "create: cannot read nothing.data"),
        ]
        self.write("existing.jbg", b"an existing file, kept")
        for ident, source, width, length, words in cases:
            for dest in ("new.jbg", "existing.jbg", "mem:new"):
                with self.subTest(id=ident, dest=dest):
                    result = jbghost("create", source, dest, "--width", str(width), "--length", str(length),
                                     cwd=self.folder)
                    self.assertEqual(result.status, 1, result.out + result.err)
                    self.assertIn(words, result.out)
                    self.assertIn("nothing was written", result.out)
                    self.assertFalse(os.path.exists(self.path("new.jbg")))
                    self.assertEqual(read(self.path("existing.jbg")), b"an existing file, kept")
        # The smallest sizes the rules allow are written.
        result = jbghost("create", "zeroed.data", "new.jbg", "--width", "16", "--length", str(l0), cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        self.assertEqual(read(self.path("new.jbg")), corpus.patched(data, XD=16, YD=l0))
        result = jbghost("create", "zeroed.data", "mem:new", "--width", "64", "--length", "40", cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        self.assertIn("verify: mem:new opens and reads back", result.out)


def tiff_entries(data):
    """{tag: (type, count, value field offset)} of a little-endian TIFF's
    first directory."""
    ifd = struct.unpack_from("<I", data, 4)[0]
    count = struct.unpack_from("<H", data, ifd)[0]
    entries = {}
    for i in range(count):
        tag, kind, n = struct.unpack_from("<HHI", data, ifd + 2 + 12 * i)
        entries[tag] = (kind, n, ifd + 2 + 12 * i + 8)
    return entries


def reverse_bits(data):
    table = bytes(int(f"{b:08b}"[::-1], 2) for b in range(256))
    return data.translate(table)


def tiff_pixels(tif, out):
    """What Debian's libtiff tools make of a TIFF: tiffinfo -D's complaints
    (empty when it decodes cleanly) and the raster tifftopnm writes."""
    info = subprocess.run(["tiffinfo", "-D", tif], capture_output=True, text=True)
    with open(out, "wb") as f:
        converted = subprocess.run(["tifftopnm", tif], stdout=f, stderr=subprocess.PIPE)
    complaints = info.stderr.strip() if info.returncode == 0 else f"status {info.returncode}: {info.stderr}"
    return complaints, corpus.raster(out) if converted.returncode == 0 else None


class TiffTest(Fixture):
    def documents(self):
        """(id, JBIG file, real length or None) of every single-plane document:
        the ones the other tests draw, the build's fixture corpus, and the
        TIFF classes beyond them."""
        found = []
        for ident, picture, tool, options, _ in corpus.ACCEPTED:
            if picture[0] == "pbm":
                found.append((ident, corpus.encode(self.folder, ident, picture, tool, options)[1], None))
        for jbg, _ in corpus.build_corpus():
            found.append(("fixture " + os.path.basename(jbg), jbg, None))
        for ident, picture, tool, options, length in corpus.TIFF_EXTRA:
            found.append((ident, corpus.encode(self.folder, ident, picture, tool, options)[1], length))
        return found

    def round_trip(self, ident, jbg, length):
        """tiff, libtiff's reading of it, and create back; the findings."""
        stem = self.path(ident.replace(" ", "-"))
        tif, back = stem + ".tif", stem + "-back.jbg"
        made = jbghost("tiff", jbg, tif)
        if made.status != 0:
            return {"tiff": made.out + made.err}
        complaints, pixels = tiff_pixels(tif, stem + "-libtiff.pbm")
        subprocess.run(["jbgtopbm", jbg, stem + "-jbigkit.pbm"], check=True)
        created = jbghost("create", tif, back)
        data, written = read(jbg), read(tif)
        return {"tiff": made.out, "complaints": complaints,
                "same pixels": pixels == corpus.raster(stem + "-jbigkit.pbm"),
                "strip": written[8:8 + len(data)] == data,
                "create": created.status,
                "back": read(back) == (corpus.patched(data, YD=length) if length else data) if created.status == 0
                else created.out + created.err}

    def test_libtiff_decodes_every_single_plane_document_to_jbigkits_pixels_and_create_gives_it_back(self):
        documents = self.documents()
        # Each run of jbghost starts a Wine process: side by side, the
        # corpus takes seconds.
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            findings = list(pool.map(lambda d: self.round_trip(*d), documents))
        for (ident, jbg, length), found in zip(documents, findings):
            with self.subTest(id=ident):
                self.assertIn("identical byte for byte", found["tiff"])
                self.assertEqual(found["complaints"], "")
                self.assertTrue(found["same pixels"])
                self.assertTrue(found["strip"])
                self.assertEqual((found["create"], found["back"]), (0, True))
                if length:
                    self.assertIn(f"by {length} pixels (the length from the NEWLEN marker; the header says "
                                  f"{corpus.header(read(jbg))['YD']})", found["tiff"])

    def test_fields_are_in_their_tiff_types_and_fill_order_1_is_read_back(self):
        _, jbg = corpus.encode(self.folder, "fax", ("pbm", 1728, 1100, 1), "pbmtojbg", ["-q"])
        self.assertEqual(jbghost("tiff", jbg, self.path("fax.tif")).status, 0)
        data = read(self.path("fax.tif"))
        entries = tiff_entries(data)
        short, long, rational = 3, 4, 5
        self.assertEqual({tag: kind for tag, (kind, _, _) in entries.items()},
                         {256: long, 257: long, 258: short, 259: short, 262: short, 266: short, 273: long,
                          274: short, 277: short, 278: long, 279: long, 282: rational, 283: rational, 296: short})
        value = {tag: struct.unpack_from("<H" if kind == short else "<I", data, at)[0]
                 for tag, (kind, _, at) in entries.items()}
        resolution = {tag: struct.unpack_from("<II", data, value[tag]) for tag in (282, 283)}
        size = len(read(jbg))
        self.assertEqual((value[259], value[266], value[273], value[278], value[279], value[296]),
                         (34661, 2, 8, 1100, size, 2))
        self.assertEqual(resolution, {282: (200, 1), 283: (100, 1)})

        # The same page under FillOrder 1: the strip's bits reversed.
        flipped = bytearray(data)
        flipped[8:8 + size] = reverse_bits(data[8:8 + size])
        struct.pack_into("<H", flipped, entries[266][2], 1)
        self.write("fax-fill-1.tif", bytes(flipped))
        subprocess.run(["jbgtopbm", jbg, self.path("fax-jbigkit.pbm")], check=True)
        self.assertEqual(tiff_pixels(self.path("fax-fill-1.tif"), self.path("fax-fill-1.pbm")),
                         ("", corpus.raster(self.path("fax-jbigkit.pbm"))))
        result = jbghost("create", "fax-fill-1.tif", "fax-back.jbg", cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        self.assertIn("from the JBIG strip of fax-fill-1.tif", result.out)
        self.assertEqual(read(self.path("fax-back.jbg")), read(jbg))

    def test_refusals_say_why_and_leave_the_destination_as_it_was(self):
        _, grey = corpus.encode(self.folder, "grey", ("pgm", 97, 61, 3), "pbmtojbg", [])
        _, page = corpus.encode(self.folder, "page", ("pbm", 64, 40, 1), "pbmtojbg", ["-q"])
        self.assertEqual(jbghost("tiff", page, self.path("page.tif")).status, 0)
        good = read(self.path("page.tif"))
        subprocess.run(["tiffcp", "-c", "lzw", self.path("page.tif"), self.path("lzw.tif")], check=True)
        with open(self.path("g4.tif"), "wb") as g4:
            subprocess.run(["pnmtotiff", "-g4", "-rowsperstrip", "8", self.path("page.pbm")],
                           stdout=g4, stderr=subprocess.DEVNULL, check=True)
        ident, picture, tool, options, length = corpus.TIFF_EXTRA[0]
        vlength = read(corpus.encode(self.folder, ident, picture, tool, options)[1])
        self.write("longer.jbg", corpus.patched(vlength, YD=length - 20))
        self.write("truncated.tif", good[:len(good) - 200])
        self.write("not-jbig.tif", good[:8] + b"\x00" * 12 + good[20:])
        os.makedirs(self.path("dest"), exist_ok=True)
        cases = [
            # id, arguments before DEST, words of the output
            ("several bit planes", ["tiff", "grey.jbg"],
             "tiff: grey.jbg has 2 bit planes, and TIFF readers decode a JBIG page of one bit plane only; "
             "no TIFF was written"),
            ("missing source", ["tiff", "missing.jbg"], "tiff: missing.jbg refused at open: ERR_OPEN_FAILED"),
            ("NEWLEN beyond the header's length", ["tiff", "longer.jbg"],
             "tiff: longer.jbg's NEWLEN marker gives the page 120 lines, and a page of 100 may only be shortened"),
            ("memory source not loaded", ["tiff", "mem:nothing"], "--load FILE"),
            ("another compression", ["create", "lzw.tif"],
             "create: lzw.tif is a TIFF, but its compression is 5, not JBIG (34661); only a TIFF whose one strip "
             "holds a JBIG stream (compression 34661) becomes a document; nothing was written"),
            ("fax compression in strips", ["create", "g4.tif"], "its compression is 4, not JBIG (34661)"),
            ("strip past the end", ["create", "truncated.tif"], "is a TIFF, but"),
            ("strip without a JBIG header", ["create", "not-jbig.tif"], "not-jbig.tif with width 64 and length 40 "
             "breaks a header rule: P >= 1"),
        ]
        for ident, head, words in cases:
            for dest, outcome in (("keep.out", "is left as it was"), ("new.out", "was not made")):
                with self.subTest(id=ident, dest=dest):
                    self.write("dest/keep.out", b"the user's own bytes")
                    before = tree(self.path("dest"))
                    result = jbghost(*head, os.path.join("dest", dest), cwd=self.folder)
                    self.assertEqual(result.status, 1, result.out + result.err)
                    self.assertIn(words, result.out)
                    if head[0] == "tiff":
                        self.assertIn(outcome, result.out)
                    self.assertEqual(tree(self.path("dest")), before)

        usage = [
            # id, arguments, words of the message
            ("sizes for a TIFF", ["create", "page.tif", "x.jbg", "--width", "64", "--length", "40"],
             "create takes no --width or --length for a TIFF: its ImageWidth and ImageLength give them"),
            ("a JBIG stream without sizes", ["create", "page.jbg", "x.jbg"], "create needs --width W and --length L"),
            ("onto itself", ["tiff", "page.jbg", "./page.jbg"], "are the same file"),
        ]
        for ident, args, words in usage:
            with self.subTest(id=ident):
                result = jbghost(*args, cwd=self.folder)
                self.assertEqual(result.status, 2, result.out + result.err)
                self.assertIn(words, result.err)
        self.assertFalse(os.path.exists(self.path("x.jbg")))
        self.assertEqual(read(page), read(self.path("page.jbg")))

    def test_memory_names_and_the_reports_of_both_lengths(self):
        ident, picture, tool, options, length = corpus.TIFF_EXTRA[0]
        _, jbg = corpus.encode(self.folder, ident, picture, tool, options)
        data = read(jbg)
        result = jbghost("tiff", "mem:page", "from-memory.tif", "--load", jbg, cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        self.assertEqual(read(self.path("from-memory.tif"))[8:8 + len(data)], data)
        result = jbghost("tiff", jbg, "mem:page.tif")
        self.assertEqual(result.status, 0, result.out + result.err)
        self.assertIn("verify: mem:page.tif reads back as a TIFF of 200 by 120 pixels", result.out)

        _, plain = corpus.encode(self.folder, "plain", picture, "pbmtojbg", ["-q"])
        info = jbghost("info", jbg, plain, cwd=self.folder)
        self.assertIn(f"  length: {length} lines from the NEWLEN marker, 300 in the header (YD)\n", info.out)
        self.assertEqual(info.out.count("  length:"), 1)
        documents = jbghost("info", "--json", jbg, plain).json()["documents"]
        self.assertEqual([d["newLength"] for d in documents], [length, None])
        self.assertEqual(documents[0]["header"]["YD"], 300)

    def test_progress_bar_only_on_a_terminal_for_large_documents(self):
        data = read(corpus.encode(self.folder, "small", ("pbm", 64, 40, 1), "pbmtojbg", ["-q"])[1])
        sparse(self.path("32-mib.jbg"), data, 32 << 20)
        sparse(self.path("8-mib.jbg"), data, 8 << 20)
        try:
            piped = jbghost("tiff", "32-mib.jbg", "piped.tif", cwd=self.folder)
            self.assertEqual((piped.status, piped.err), (0, ""))

            def on_terminal(name):
                return on_a_terminal(f"tiff {name} {name}.tif", self.folder)

            status, shown = on_terminal("32-mib.jbg")
            self.assertEqual(status, 0)
            self.assertRegex(shown, r"tiff\[#{30}\]32/32MiB")
            self.assertRegex(shown, r"tiff\[#*-+\][0-9]+/32MiB")
            status, shown = on_terminal("8-mib.jbg")
            self.assertEqual(status, 0)
            self.assertNotIn("tiff[", shown)
        finally:
            for name in ("32-mib.jbg", "8-mib.jbg", "piped.tif", "32-mib.jbg.tif", "8-mib.jbg.tif"):
                if os.path.exists(self.path(name)):
                    os.remove(self.path(name))


class FormatsTest(Fixture):
    SUB_FORMATS = [("Binary", 1, 0), ("2 bit Gray", 2, 1), ("3 bit Gray", 3, 1), ("4 bit Gray", 4, 1)]
    COMPRESSIONS = [("JBIG", 0), ("Enhanced JBIG", 1)]

    def test_catalogue_as_a_save_as_dialog_lists_it(self):
        result = jbghost("formats", "--json")
        self.assertEqual(result.status, 0, result.err)
        listing = result.json()
        self.assertEqual(listing["driver"], {"file": "ZORAZUZ.dll", "revision": 482, "name": "JBIG Files (*.JBG)"})
        self.assertEqual(listing["format"]["name"], "JBIG Files (*.JBG)")
        self.assertEqual(listing["format"]["pattern"], "*.jbg")
        sub_formats = listing["format"]["subFormats"]
        self.assertEqual([s["name"] for s in sub_formats], [name for name, _, _ in self.SUB_FORMATS])
        for (name, bits, photometric), sub_format in zip(self.SUB_FORMATS, sub_formats):
            self.assertEqual([c["name"] for c in sub_format["compressions"]], [c for c, _ in self.COMPRESSIONS])
            for (compression, enhanced), choice in zip(self.COMPRESSIONS, sub_format["compressions"]):
                with self.subTest(id=f"{name} / {compression}"):
                    tags = [(t["tag"], t["value"]) for t in choice["tags"]]
                    self.assertEqual(tags, [(259, 34661), (1687, 1), (277, 1), (258, bits), (262, photometric),
                                            (1824, 3), (1826, enhanced), (1685, 1)])
                    self.assertEqual(choice["tags"][3]["name"], "BitsPerSample")
                    self.assertIsNone(choice["tags"][1]["name"])

        text = jbghost("formats")
        self.assertEqual(text.status, 0)
        self.assertTrue(text.out.startswith("JBIG Files (*.JBG), files *.jbg (ZORAZUZ.dll, interface revision 482)"))
        self.assertRegex(text.out, r"4 bit Gray\s+Enhanced JBIG\s+259=34661 \(JBIG\) 1687=1 277=1 258=4 "
                                   r"262=1 \(BlackIsZero\) 1824=3 1826=1 1685=1")
        self.assertIn("1687, 1824, 1826, 1685 are the host toolkit's own", text.out)

    def test_driver_shows_the_entry_table_and_a_new_instances_tags(self):
        result = jbghost("driver")
        self.assertEqual(result.status, 0, result.err)
        lines = result.out.splitlines()
        self.assertRegex(lines[0], r"^ZORAZUZ\.dll \d+\.\d+\.\d+: interface revision 482, 26 entries from KivIFSetupEx$")
        entries = {int(m.group(1)): m for m in (re.match(r"\s*(\d+)\s+(ZorAZUZ\w+)\s+(0x[0-9A-F]{8})\s*(.*)$", line)
                                               for line in lines[2:28]) if m}
        self.assertEqual(sorted(entries), list(range(26)))
        self.assertEqual(entries[14].group(2, 4), ("ZorAZUZPageTags", "the routine of entry 6"))
        self.assertEqual(entries[25].group(2, 4), ("ZorAZUZSetIOFnsW", "the routine of entry 19"))
        self.assertEqual(entries[14].group(3), entries[6].group(3))
        self.assertEqual([i for i, m in entries.items() if m.group(4)], [14, 25])
        self.assertIn("last error 0", lines[28])
        tags = [line.split(None, 1) for line in lines[29:]]
        self.assertEqual([t[0] for t in tags], ["4104", "2311", "2323", "2324", "2314"])
        self.assertRegex(lines[29], r"file name\s+ASCII\s+no value$")
        self.assertRegex(lines[30], r"format id\s+LONG\s+1179648 \(0x00120000\)$")
        self.assertRegex(lines[31], r"file type\s+LONG\s+1263097430 \(0x4B495656\)$")
        self.assertRegex(lines[32], r"base location\s+LONG\s+0$")
        self.assertRegex(lines[33], r"open flags\s+LONG\s+65538 \(0x00010002\)$")


class CheckTest(Fixture):
    def mixed_folder(self):
        good = self.small_document()
        self.write("mixed/a-good.jbg", good)
        self.write("mixed/b-d7.jbg", corpus.patched(good, D=7))
        self.write("mixed/notes.txt", b"not a JBIG file, and not looked at")
        self.write("mixed/sub/c-good.JBG", good)
        self.write("mixed/sub/d-short.jbg", good[:19])
        self.write("mixed/sub/deeper/e-p9.jbg", corpus.patched(good, P=9))

    def test_mixed_folder_gives_lines_summary_and_status_1(self):
        self.mixed_folder()
        result = jbghost("check", "--json", "mixed", cwd=self.folder)
        self.assertEqual(result.status, 1, result.err)
        report = result.json()
        expected = [("mixed/a-good.jbg", None), ("mixed/b-d7.jbg", "too-many-layers"),
                    ("mixed/sub/c-good.JBG", None), ("mixed/sub/d-short.jbg", "short-file"),
                    ("mixed/sub/deeper/e-p9.jbg", "too-many-planes")]
        self.assertEqual([(f["name"], f.get("rule")) for f in report["documents"]], expected)
        self.assertEqual([f["accepted"] for f in report["documents"]], [True, False, True, False, False])
        self.assertEqual(report["missing"], [])
        summary = report["summary"]
        self.assertEqual((summary["total"], summary["accepted"], summary["refused"], summary["missing"]),
                         (5, 2, 3, 0))
        self.assertEqual([(r["codeName"], r["rule"], r["count"]) for r in summary["reasons"]],
                         [("ERR_UNSUPPORTED_DOCUMENT", "short-file", 1),
                          ("ERR_UNSUPPORTED_DOCUMENT", "too-many-layers", 1),
                          ("ERR_UNSUPPORTED_DOCUMENT", "too-many-planes", 1)])

        text = jbghost("check", "mixed", "nowhere", cwd=self.folder)
        self.assertEqual(text.status, 1)
        for pattern in [r"^accepted  mixed/a-good\.jbg  \(\d+ bytes\)$",
                        r"^refused   mixed/b-d7\.jbg  ERR_UNSUPPORTED_DOCUMENT: .*; D <= 6: .*\(D is 7\)$",
                        r"^refused   mixed/sub/d-short\.jbg  .*holds 19 bytes",
                        r"^missing   nowhere  no such file or folder$",
                        r"^  documents\s+5$", r"^  accepted\s+2$", r"^  refused\s+3$",
                        r"^    ERR_UNSUPPORTED_DOCUMENT \(too-many-planes\)\s+1$", r"^  missing paths\s+1$"]:
            with self.subTest(pattern=pattern):
                self.assertRegex(text.out, re.compile(pattern, re.M))

    def test_status_follows_what_was_found(self):
        good = self.small_document()
        self.write("good/one.jbg", good)
        self.write("good/two/two.jbg", good)
        cases = [
            # id, paths, exit status, (total, accepted, refused, missing)
            ("all accepted", ["good"], 0, (2, 2, 0, 0)),
            ("a file named directly", ["small.jbg"], 0, (1, 1, 0, 0)),
            ("a missing path", ["good", "nowhere"], 1, (2, 2, 0, 1)),
            ("no documents at all", ["good/two", "empty-folder"], 0, (1, 1, 0, 0)),
        ]
        os.makedirs(self.path("empty-folder"), exist_ok=True)
        for ident, paths, status, counts in cases:
            with self.subTest(id=ident):
                result = jbghost("check", "--json", *paths, cwd=self.folder)
                self.assertEqual(result.status, status, result.err)
                summary = result.json()["summary"]
                self.assertEqual((summary["total"], summary["accepted"], summary["refused"], summary["missing"]),
                                 counts)

    def test_progress_bar_only_on_a_terminal_for_long_runs(self):
        good = self.small_document()
        for i in range(20):
            self.write(f"many/{i:02}.jbg", good)
            if i < 19:
                self.write(f"fewer/{i:02}.jbg", good)
        piped = jbghost("check", "many", cwd=self.folder)
        self.assertEqual(piped.status, 0)
        self.assertEqual(piped.err, "")
        self.assertNotIn("[#", piped.out)

        def on_terminal(folder):
            return on_a_terminal(f"check {folder}", self.folder)

        status, shown = on_terminal("many")
        self.assertEqual(status, 0)
        self.assertRegex(shown, r"check\[#{30}\]20/20")
        self.assertRegex(shown, r"check\[#*-+\]1?\d/20")
        status, shown = on_terminal("fewer")
        self.assertEqual(status, 0)
        self.assertNotIn("check[", shown)


class NetworkTest(Fixture):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.served = os.path.join(cls.folder, "served")
        os.makedirs(cls.served)
        cls.port = free_port()
        # Loopback only, bounded in time, stopped when the class ends.
        cls.server = subprocess.Popen(["timeout", "300", PYTHON, "-m", "pyftpdlib", "-i", "127.0.0.1",
                                       "-p", str(cls.port), "-d", cls.served],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_server(cls.server, cls.port)

    @classmethod
    def tearDownClass(cls):
        # SIGTERM, which timeout hands on to the server; a SIGKILL would end
        # timeout alone and leave the server running.
        cls.server.terminate()
        cls.server.wait()

    def test_ftp_document_is_read_and_copied_whole(self):
        # Larger than one of the 64 KiB pieces that WinInet's ftp hands out.
        image, jbg = corpus.encode(self.served, "wide", ("pgm", 640, 480, 255), "pbmtojbg", ["-q"])
        data = read(jbg)
        self.assertGreater(len(data), 65536)
        url = f"ftp://127.0.0.1:{self.port}/wide.jbg"
        result = jbghost("info", "--json", url, f"ftp://127.0.0.1:{self.port}/absent.jbg")
        self.assertEqual(result.status, 1, result.err)
        found, absent = result.json()["documents"]
        self.assertTrue(found["accepted"])
        self.assertEqual((found["name"], found["size"], found["header"]), (url, len(data), corpus.header(data)))
        self.assertFalse(absent["accepted"])
        copied = jbghost("copy", url, "from-ftp.jbg", cwd=self.folder)
        self.assertEqual(copied.status, 0, copied.out + copied.err)
        self.assertEqual(read(self.path("from-ftp.jbg")), data)
        self.assertEqual(corpus.decode(self.path("from-ftp.jbg"), self.path("from-ftp.pgm")), corpus.raster(image))

    def test_ftp_page_becomes_a_tiff(self):
        _, jbg = corpus.encode(self.served, "fax", ("pbm", 1728, 400, 1), "pbmtojbg", ["-q"])
        result = jbghost("tiff", f"ftp://127.0.0.1:{self.port}/fax.jbg", "from-ftp.tif", cwd=self.folder)
        self.assertEqual(result.status, 0, result.out + result.err)
        data = read(jbg)
        self.assertEqual(read(self.path("from-ftp.tif"))[8:8 + len(data)], data)


class SafetyTest(Fixture):
    """Failures leave every user's file as it was: sources, existing
    destinations, and destinations that did not exist."""

    GIB = 1 << 30

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        _, jbg = corpus.encode(cls.folder, "small", ("pbm", 64, 40, 1), "pbmtojbg", ["-q"])
        cls.data = read(jbg)
        os.makedirs(os.path.join(cls.folder, "big"))
        # Documents too large for the driver's 32-bit positions, each with a
        # valid header: sparse, so that they take no room.
        cls.big = {name: sparse(os.path.join(cls.folder, "big", name), cls.data, size)
                   for name, size in (("3-gib.jbg", 3 * cls.GIB), ("4-gib-and-16830.jbg", 4 * cls.GIB + 16830),
                                      ("1-gib.jbg", cls.GIB))}
        cls.served = os.path.join(cls.folder, "served")
        os.makedirs(cls.served)
        shutil.copy(jbg, os.path.join(cls.served, "small.jbg"))
        cls.port = free_port()
        # Loopback only, bounded in time, stopped when the class ends.
        cls.server = subprocess.Popen(["timeout", "300", PYTHON, "-m", "http.server", "--bind", "127.0.0.1",
                                       "--directory", cls.served, str(cls.port)],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_server(cls.server, cls.port)

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        # The large documents and every link to them: sparse as they are,
        # they are no files to keep.
        for root, _, files in os.walk(cls.folder):
            for name in files:
                path = os.path.join(root, name)
                if not os.path.islink(path) and os.path.getsize(path) >= cls.GIB:
                    os.remove(path)

    def url(self, name):
        return f"http://127.0.0.1:{self.port}/{name}"

    def destinations(self):
        """A folder of destinations only, holding one existing document."""
        folder = self.path("dest")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        self.write("dest/keep.jbg", b"the user's own bytes, kept")
        return folder

    def test_failed_copy_leaves_the_destination_as_it_was(self):
        self.write("broken.jbg", corpus.patched(self.data, P=0))
        os.makedirs(self.path("a-folder"), exist_ok=True)
        cases = [
            # id, source, words of the output
            ("3 GiB", self.big["3-gib.jbg"], "2 GiB or more"),
            ("4 GiB and 16830 bytes", self.big["4-gib-and-16830.jbg"], "2 GiB or more"),
            ("missing", "missing.jbg", "refused at open"),
            ("broken header", "broken.jbg", "P >= 1"),
            ("folder", "a-folder", "a-folder is a folder, not a document"),
            ("memory name without a file", "mem:nothing", "--load FILE"),
            ("http: not found", self.url("nothere.jbg"), "refused at open"),
            ("http: nothing listening", f"http://127.0.0.1:{free_port()}/small.jbg", "refused at open"),
        ]
        folder = self.destinations()
        before = tree(folder)
        for ident, source, words in cases:
            for dest, outcome in (("keep.jbg", "is left as it was"), ("new.jbg", "was not made")):
                with self.subTest(id=ident, dest=dest):
                    result = jbghost("copy", source, os.path.join(folder, dest), cwd=self.folder)
                    self.assertEqual(result.status, 1, result.out + result.err)
                    self.assertIn(words, result.out)
                    self.assertIn(outcome, result.out)
                    self.assertEqual(tree(folder), before)

    def test_http_document_is_copied_whole_or_not_at_all(self):
        folder = self.destinations()
        before = tree(folder)
        for dest in ("keep.jbg", "new.jbg"):
            with self.subTest(dest=dest):
                result = jbghost("copy", self.url("small.jbg"), os.path.join(folder, dest))
                if result.status == 0:
                    self.assertEqual(read(os.path.join(folder, dest)), self.data)
                    self.assertEqual(set(tree(folder)), set(before) | {dest})
                else:
                    self.assertEqual(result.status, 1, result.out + result.err)
                    self.assertEqual(tree(folder), before)

    def test_no_output_repeats_a_urls_password(self):
        def with_password(port, name):
            return f"http://alice:s3cret@127.0.0.1:{port}/{name}"
        served = with_password(self.port, "small.jbg")
        absent = with_password(self.port, "nothere.jbg")
        unserved = with_password(free_port(), "small.jbg")
        self.write("page.data", corpus.patched(self.data, XD=0, YD=0))
        cases = [
            # id, arguments, status
            ("info", ["info", served, absent, unserved], 1),
            ("info --json", ["info", "--json", served, absent], 1),
            ("copy", ["copy", served, "copied.jbg"], 0),
            ("copy refused", ["copy", absent, "copied.jbg"], 1),
            ("copy to a URL", ["copy", "small.jbg", served], 1),
            ("tiff", ["tiff", served, "page.tif"], 0),
            ("tiff refused", ["tiff", unserved, "page.tif"], 1),
            ("check", ["check", served], 1),
            ("check --json", ["check", "--json", served], 1),
            ("create from a URL", ["create", served, "made.jbg", "--width", "64", "--length", "40"], 1),
            ("create to a URL", ["create", "page.data", served, "--width", "64", "--length", "40"], 1),
            ("unknown command", [served], 2),
        ]
        for ident, args, status in cases:
            with self.subTest(id=ident):
                result = jbghost(*args, cwd=self.folder)
                shown = result.out + result.err
                self.assertEqual(result.status, status, shown)
                self.assertNotIn("s3cret", shown)
                self.assertIn("http://alice:***@127.0.0.1:", shown)
        report = jbghost("info", "--json", served, cwd=self.folder).json()
        self.assertEqual(report["documents"][0]["name"], served.replace("s3cret", "***"))
        self.assertTrue(report["documents"][0]["accepted"])

    def test_full_disk_leaves_the_destination_as_it_was(self):
        _, wide = corpus.encode(self.folder, "wide", ("pgm", 640, 480, 255), "pbmtojbg", ["-q"])
        self.write("wide.data", corpus.patched(read(wide), XD=0, YD=0))
        tiny = self.path("tiny")
        os.makedirs(tiny, exist_ok=True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=40k", "tmpfs", tiny], capture_output=True)
        if mounted.returncode != 0:
            self.skipTest("no 40 KiB file system can be mounted here: " + mounted.stderr.decode().strip())
        try:
            self.write("tiny/keep.jbg", self.data)
            before = tree(tiny)
            jobs = [
                # id, arguments before DEST, arguments after it
                ("copy", ["copy", wide], []),
                ("create", ["create", "wide.data"], ["--width", "640", "--length", "480"]),
            ]
            for ident, head, tail in jobs:
                for dest, outcome in (("keep.jbg", "is left as it was"), ("new.jbg", "was not made")):
                    with self.subTest(id=ident, dest=dest):
                        result = jbghost(*head, os.path.join(tiny, dest), *tail, cwd=self.folder)
                        self.assertEqual(result.status, 1, result.out + result.err)
                        self.assertIn("ERR_DISK_FULL", result.out)
                        self.assertIn(outcome, result.out)
                        self.assertEqual(tree(tiny), before)
        finally:
            subprocess.run(["umount", tiny], check=True)

    def test_documents_of_2_gib_or_more_say_why(self):
        names = [self.big["3-gib.jbg"], self.big["4-gib-and-16830.jbg"]]
        result = jbghost("info", "--json", *names)
        self.assertEqual(result.status, 1, result.out + result.err)
        for name, document in zip(names, result.json()["documents"]):
            with self.subTest(name=os.path.basename(name)):
                self.assertFalse(document["accepted"])
                self.assertEqual(document["size"], os.path.getsize(name))
                self.assertIn("2 GiB or more: the driver's positions are 32-bit", document["note"])
        text = jbghost("info", *names)
        for misleading in ("holds 0 bytes", "gave 0 bytes"):
            self.assertNotIn(misleading, text.out)

    def test_a_folder_named_as_a_document_says_so(self):
        os.makedirs(self.path("a-folder"), exist_ok=True)
        self.write("data.bin", corpus.patched(self.data, XD=0, YD=0))
        before = tree(self.path("a-folder"))
        cases = [
            # id, arguments, words of the output
            ("info", ["info", "a-folder"], "a-folder is a folder, not a document"),
            ("copy from it", ["copy", "a-folder", "from-folder.jbg"], "a-folder is a folder, not a document"),
            ("copy into it", ["copy", "small.jbg", "a-folder"], "copy: a-folder is a folder"),
            ("create into it", ["create", "data.bin", "a-folder", "--width", "64", "--length", "40"],
             "create: a-folder is a folder"),
        ]
        for ident, args, words in cases:
            with self.subTest(id=ident):
                result = jbghost(*args, cwd=self.folder)
                self.assertEqual(result.status, 1, result.out + result.err)
                self.assertIn(words, result.out)
                self.assertEqual(tree(self.path("a-folder")), before)
        self.assertFalse(os.path.exists(self.path("from-folder.jbg")))

    def test_check_goes_on_after_any_document_and_its_json_is_valid(self):
        folder = self.path("mixed")
        shutil.rmtree(folder, ignore_errors=True)
        self.write("mixed/a-good.jbg", self.data)
        os.link(self.big["1-gib.jbg"], self.path("mixed/b-1-gib.jbg"))
        os.link(self.big["3-gib.jbg"], self.path("mixed/c-3-gib.jbg"))
        self.write("mixed/d-empty.jbg", b"")
        self.write("mixed/e-text.jbg", "a letter, not a page: «ÄÖÜ»\n".encode())
        os.makedirs(self.path("mixed/f-folder.jbg"))
        self.write("mixed/z-good.jbg", self.data)
        expected = [("a-good.jbg", True), ("b-1-gib.jbg", True), ("c-3-gib.jbg", False),
                    ("d-empty.jbg", False), ("e-text.jbg", False), ("z-good.jbg", True)]
        result = jbghost("check", "--json", "mixed", cwd=self.folder)
        self.assertEqual(result.status, 1, result.err)
        report = result.json()
        self.assertEqual([(os.path.basename(d["name"]), d["accepted"]) for d in report["documents"]], expected)
        summary = report["summary"]
        self.assertEqual((summary["total"], summary["accepted"], summary["refused"]), (6, 3, 3))
        # info and check list their documents under one key.
        info = jbghost("info", "--json", "mixed/a-good.jbg", cwd=self.folder).json()
        self.assertEqual(set(info), {"documents"})
        self.assertEqual(info["documents"][0], {k: v for k, v in report["documents"][0].items()} | {
            "tags": info["documents"][0]["tags"]})

        text = jbghost("check", "mixed", cwd=self.folder)
        self.assertEqual(text.status, 1)
        self.assertRegex(text.out, r"accepted  mixed/b-1-gib\.jbg  \(1073741824 bytes\)")
        self.assertRegex(text.out, r"refused   mixed/c-3-gib\.jbg  .*2 GiB or more")
        self.assertRegex(text.out, r"accepted  mixed/z-good\.jbg")
        self.assertRegex(text.out, r"summary\n  documents\s+6\n  accepted\s+3\n  refused\s+3\n")

    def test_memory_does_not_grow_with_the_document(self):
        small = sparse(self.path("4-kib.jbg"), self.data, 4096)
        medium = sparse(self.path("256-mib.jbg"), self.data, 256 << 20)
        os.makedirs(self.path("one-small"), exist_ok=True)
        os.makedirs(self.path("one-large"), exist_ok=True)
        shutil.copy(small, self.path("one-small", "d.jbg"))
        if not os.path.exists(self.path("one-large", "d.jbg")):
            os.link(self.big["1-gib.jbg"], self.path("one-large", "d.jbg"))
        try:
            jobs = [
                # id, arguments for the small document, for the large one
                ("info, 1 GiB", ["info", small], ["info", self.big["1-gib.jbg"]]),
                ("check, 1 GiB", ["check", self.path("one-small")], ["check", self.path("one-large")]),
                ("copy, 256 MiB", ["copy", small, self.path("copy-small.jbg")],
                 ["copy", medium, self.path("copy-large.jbg")]),
                ("tiff, 256 MiB", ["tiff", small, self.path("tiff-small.tif")],
                 ["tiff", medium, self.path("tiff-large.tif")]),
            ]
            for ident, few, many in jobs:
                with self.subTest(id=ident):
                    status, base = peak_memory(*few)
                    self.assertEqual(status, 0)
                    status, peak = peak_memory(*many)
                    self.assertEqual(status, 0)
                    self.assertLess(peak - base, 8 * 1024, f"{base} KiB for 4 KiB, {peak} KiB for {ident}")
        finally:
            for name in ("256-mib.jbg", "copy-large.jbg", "tiff-large.tif", "one-large/d.jbg"):
                if os.path.exists(self.path(name)):
                    os.remove(self.path(name))

    def test_corpus_and_awkward_inputs_stay_byte_identical(self):
        sources = self.path("sources")
        kept = self.path("kept")
        made = self.path("made")
        for folder in (sources, kept, made):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        accepted = []
        for ident, picture, tool, options, _ in corpus.ACCEPTED:
            accepted.append(corpus.encode(sources, ident, picture, tool, options)[1])
        refused = [corpus.encode(sources, ident, picture, tool, options)[1]
                   for ident, picture, tool, options, _ in corpus.REFUSED_BY_JBIGKIT]
        awkward = {
            "empty.jbg": b"",
            "19-bytes.jbg": self.data[:19],
            "text.jbg": b"not a JBIG file\n" * 4,
            "icon.jbg": corpus.ICON_START + bytes(30),
            "no-planes.jbg": corpus.patched(self.data, P=0),
            "stripe-too-long.jbg": corpus.patched(self.data, L0=1000),
        }
        for name, data in awkward.items():
            refused.append(self.write(os.path.join("sources", name), data))
        for name in ("3-gib.jbg", "4-gib-and-16830.jbg"):
            os.link(self.big[name], os.path.join(sources, name))
            refused.append(os.path.join(sources, name))
        os.makedirs(os.path.join(sources, "folder.jbg"))
        refused.append(os.path.join(sources, "folder.jbg"))
        for i in range(len(refused) + len(accepted)):
            self.write(os.path.join("kept", f"{i:02}.jbg"), b"existing destination %d" % i)
        for name in list(os.listdir(sources)):
            if name.endswith((".pbm", ".pgm")):
                os.remove(os.path.join(sources, name))
        sources_before, kept_before = tree(sources), tree(kept)

        jbghost("info", "--json", *accepted, *refused)
        jbghost("check", "--json", sources)
        jbghost("check", sources)
        for i, source in enumerate(refused):
            with self.subTest(id=os.path.basename(source)):
                dest = os.path.join(kept, f"{i:02}.jbg")
                self.assertEqual(jbghost("copy", source, dest).status, 1)
                self.assertEqual(jbghost("create", source, dest, "--width", "64", "--length", "40").status, 1)
                self.assertEqual(jbghost("copy", source, os.path.join(made, "never.jbg")).status, 1)
        for i, source in enumerate(accepted, start=len(refused)):
            with self.subTest(id=os.path.basename(source)):
                dest = os.path.join(kept, f"{i:02}.jbg")
                # Sizes that break a header rule: refused before anything is written.
                self.assertEqual(jbghost("create", source, dest, "--width", "15", "--length", "40").status, 1)
                self.assertEqual(jbghost("copy", source, os.path.join(made, os.path.basename(source))).status, 0)
        self.assertEqual(tree(sources), sources_before)
        self.assertEqual(tree(kept), kept_before)
        self.assertEqual(tree(made), {os.path.basename(s): sources_before[os.path.basename(s)] for s in accepted})


class LauncherTest(Fixture):
    def test_unix_paths_of_every_form_reach_the_program(self):
        data = self.small_document()
        self.write("with space/page one.jbg", data)
        self.write("Seite-äß€.jbg", data)
        elsewhere = tempfile.mkdtemp(dir=self.folder)
        prefix_drive = os.path.join(os.environ.get("WINEPREFIX", ""), "drive_c")
        inside_prefix = tempfile.mkdtemp(dir=prefix_drive) if os.path.isdir(prefix_drive) else None
        try:
            cases = [
                # id, current folder, arguments, the name as the report shows it
                ("relative", self.folder, ["info", "small.jbg"], "small.jbg"),
                ("dot and parent", elsewhere, ["info", "../small.jbg"], "../small.jbg"),
                ("absolute", elsewhere, ["info", self.path("small.jbg")], self.path("small.jbg")),
                ("spaces", self.folder, ["info", "with space/page one.jbg"], "with space/page one.jbg"),
                ("letters beyond ASCII", self.folder, ["info", "Seite-äß€.jbg"], "Seite-äß€.jbg"),
                ("absolute with spaces", elsewhere, ["info", self.path("with space", "page one.jbg")],
                 self.path("with space", "page one.jbg")),
                ("absolute folder", elsewhere, ["check", self.path("with space")],
                 self.path("with space", "page one.jbg")),
                ("option value", elsewhere, ["info", "mem:x", f"--load={self.path('small.jbg')}"], "mem:x"),
            ]
            if inside_prefix:
                # Wine starts the program there on drive C:, so absolute Unix
                # names go over as names on the drive that maps "/".
                cases += [
                    ("absolute from the prefix's drive", inside_prefix, ["info", self.path("small.jbg")],
                     "Z:" + self.path("small.jbg")),
                    ("option value from the prefix's drive", inside_prefix,
                     ["info", "mem:x", f"--load={self.path('small.jbg')}"], "mem:x"),
                    ("check from the prefix's drive", inside_prefix, ["check", self.path("with space")],
                     "Z:" + self.path("with space", "page one.jbg")),
                ]
            for ident, cwd, args, shown in cases:
                with self.subTest(id=ident):
                    result = jbghost(*args, cwd=cwd)
                    self.assertEqual(result.status, 0, result.out + result.err)
                    self.assertIn(shown + (": accepted" if args[0] == "info" else "  ("), result.out)
        finally:
            if inside_prefix:
                shutil.rmtree(inside_prefix)


if __name__ == "__main__":
    unittest.main(verbosity=2)
