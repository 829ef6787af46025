"""End-to-end tests of the host program jbghost, run through its launcher
bin/jbghost (Wine) on files that jbigkit makes from pictures drawn here.

    python3 jbghost_test.py [TestClass ...]

JBGHOST_BUILD names the build folder (ctest sets it); each test class works
in a folder of its own under the current folder, kept after the run."""

import json
import os
import re
import shutil
import socket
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
                                "formats", "check PATH...", "--json", "--load FILE"):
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
             "copy: no-folder/x.jbg failed at create: ERR_FILE_NOT_FOUND", None),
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
        for ident, dest in (("same name", "small.jbg"), ("other spelling", "./SMALL.JBG"),
                            ("absolute", self.path("small.jbg")), ("memory", "mem:a")):
            with self.subTest(id=ident):
                source = "mem:a" if dest == "mem:a" else "small.jbg"
                result = jbghost("copy", source, dest, cwd=self.folder)
                self.assertEqual(result.status, 2)
                self.assertIn("are the same file", result.err)
                self.assertEqual(read(self.path("small.jbg")), data)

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

    def test_create_failures(self):
        data = self.small_document()
        self.write("zeroed.data", corpus.patched(data, XD=0, YD=0))
        cases = [
            # id, arguments, exit status, words of the output
            ("width that breaks a header rule", ["zeroed.data", "narrow.jbg", "--width", "8", "--length", "40"],
             1, "verify: narrow.jbg refused at open: ERR_UNSUPPORTED_DOCUMENT"),
            ("missing data", ["nothing.data", "x.jbg", "--width", "64", "--length", "40"], 1,
             "create: cannot read nothing.data"),
            ("into memory", ["zeroed.data", "mem:new", "--width", "64", "--length", "40"], 0,
             "verify: mem:new opens and reads back"),
        ]
        for ident, args, status, words in cases:
            with self.subTest(id=ident):
                result = jbghost("create", *args, cwd=self.folder)
                self.assertEqual(result.status, status, result.out + result.err)
                self.assertIn(words, result.out)
        self.assertIn("XD >= 16", jbghost("create", *cases[0][1], cwd=self.folder).out)
        self.assertFalse(os.path.exists(self.path("x.jbg")))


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
        self.assertEqual([(f["name"], f.get("rule")) for f in report["files"]], expected)
        self.assertEqual([f["accepted"] for f in report["files"]], [True, False, True, False, False])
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
            # Standard error on a pseudo-terminal, standard output away.
            command = f"{LAUNCHER} check {folder} >/dev/null"
            done = subprocess.run(["script", "-qec", command, "/dev/null"], cwd=self.folder,
                                  capture_output=True, timeout=120)
            shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]|\s", b"", done.stdout).decode("utf-8", "replace")
            return done.returncode, shown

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
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            cls.port = s.getsockname()[1]
        # Loopback only, bounded in time, stopped when the class ends.
        cls.server = subprocess.Popen(["timeout", "300", PYTHON, "-m", "pyftpdlib", "-i", "127.0.0.1",
                                       "-p", str(cls.port), "-d", cls.served],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", cls.port), 0.2).close()
                break
            except OSError:
                if time.time() > deadline:
                    cls.server.terminate()
                    raise
                time.sleep(0.1)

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
