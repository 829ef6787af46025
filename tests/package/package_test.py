#!/usr/bin/env python3
"""The package as a host developer gets it: the zip unpacked into an empty
folder, its layout, checksums and reproducibility marks, its binaries, and the
example built from the zip's include/ and lib/ alone and run from its bin/ on
the corpus.

The build tells it where things are through the environment: KIV_ZIP,
KIV_SOURCE, KIV_BUILD, KIV_CORPUS (corpus.txt, and the documents in jbig/),
KIV_OBJDUMP, KIV_VERSION_TEST (the version resources test program),
KIV_PROJECT_VERSION, KIV_WINE_RUN."""
import concurrent.futures
import glob
import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile
import zlib

ENV = os.environ
VERSION = ENV["KIV_PROJECT_VERSION"]
SHIPPED = ["ZORAZUZ.dll", "kivtiffn.dll", "kivlocn.dll", "kivramn.dll", "jbghost.exe"]
EXPECTED_ENTRIES = sorted(
    [f"bin/{name}" for name in SHIPPED] + ["bin/kivlocn.de.lng", "bin/kivlocn.fr.lng"]
    + [f"debug/{name}.debug" for name in SHIPPED]
    + [f"include/{name}" for name in ("zorazuz.h", "kivapi.h", "kivtiffn.h", "kivlocn.h", "kivramn.h")]
    + [f"lib/lib{name}.dll.a" for name in ("ZORAZUZ", "kivtiffn", "kivlocn", "kivramn")]
    + [f"lib/{name}.def" for name in ("ZORAZUZ", "kivtiffn", "kivlocn", "kivramn")]
    + ["examples/read_document.c", "README.md", "SHA256SUMS"]
    + [f"docs/warning-{language}.png" for language in ("en", "de", "fr")])


def windows_path(path):
    """A path on this machine as Wine's drive Z: shows it."""
    return "Z:" + path.replace("/", "\\")


def wine(program, *args, env=None, cwd=None):
    environment = dict(ENV, WINEDEBUG="-all", **(env or {}))
    return subprocess.run([ENV["KIV_WINE_RUN"], program, *args], capture_output=True, text=True,
                          errors="replace", env=environment, cwd=cwd, timeout=120)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="package_test_", dir=ENV["KIV_BUILD"])
        cls.root = os.path.join(cls.work, "unpacked")
        os.mkdir(cls.root)
        with zipfile.ZipFile(ENV["KIV_ZIP"]) as archive:
            cls.infos = archive.infolist()
            archive.extractall(cls.root)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.root, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def objdump(self, *args):
        return subprocess.run([ENV["KIV_OBJDUMP"], *args], capture_output=True, text=True, check=True).stdout


class ZipLayout(Package):
    def test_entries_are_the_package_in_sorted_order_under_one_time(self):
        names = [info.filename for info in self.infos]
        self.assertEqual(names, EXPECTED_ENTRIES)
        for info in self.infos:
            with self.subTest(entry=info.filename):
                self.assertEqual(info.date_time, (1980, 1, 1, 0, 0, 0))
                self.assertEqual(info.external_attr >> 16, 0o100644)

    def test_checksums_cover_every_other_file(self):
        lines = self.read("SHA256SUMS").decode("ascii").splitlines()
        listed = {}
        for line in lines:
            digest, name = line.split("  ", 1)
            listed[name] = digest
        self.assertEqual(sorted(listed), [name for name in EXPECTED_ENTRIES if name != "SHA256SUMS"])
        for name, digest in listed.items():
            with self.subTest(file=name):
                self.assertEqual(hashlib.sha256(self.read(name)).hexdigest(), digest)

    def test_no_file_names_the_source_or_build_folder(self):
        # Neither in the binaries nor in their debug information: the same
        # sources built in another folder give the same bytes.
        folders = {os.path.realpath(ENV["KIV_SOURCE"]), os.path.realpath(ENV["KIV_BUILD"])}
        for name in EXPECTED_ENTRIES:
            content = self.read(name)
            for folder in folders:
                # Also as tools make symbols of paths ("_work_src_build_lib").
                symbol = re.sub(r"[^A-Za-z0-9]", "_", folder)
                for form in (folder.encode(), folder.encode("utf-16-le"), windows_path(folder).encode(),
                             symbol.encode()):
                    with self.subTest(file=name, folder=folder):
                        self.assertNotIn(form, content)


def pe_sections(content):
    """The sections of a PE file by name, with their bytes. Names longer
    than eight bytes stand in the COFF string table."""
    header = struct.unpack_from("<I", content, 0x3C)[0]
    count, = struct.unpack_from("<H", content, header + 6)
    symbols, symbol_count = struct.unpack_from("<II", content, header + 12)
    optional_size, = struct.unpack_from("<H", content, header + 20)
    strings = symbols + 18 * symbol_count
    sections = {}
    for i in range(count):
        row = header + 24 + optional_size + 40 * i
        name = content[row:row + 8].rstrip(b"\0")
        if name.startswith(b"/"):
            start = strings + int(name[1:])
            name = content[start:content.index(b"\0", start)]
        virtual_size, _, raw_size, raw_offset = struct.unpack_from("<IIII", content, row + 8)
        size = min(virtual_size, raw_size) if virtual_size else raw_size
        sections[name.decode()] = content[raw_offset:raw_offset + size]
    return sections


class ShippedBinaries(Package):
    def test_no_debug_sections_and_a_link_to_the_debug_file(self):
        for name in SHIPPED:
            with self.subTest(binary=name):
                sections = pe_sections(self.read(f"bin/{name}"))
                self.assertEqual([s for s in sections if s.startswith(".debug")], [])
                # The link holds the debug file's name, padding to 4 bytes,
                # and the file's CRC-32.
                link = sections[".gnu_debuglink"]
                self.assertEqual(link[:link.index(b"\0")].decode(), f"{name}.debug")
                debug = self.read(f"debug/{name}.debug")
                self.assertEqual(struct.unpack("<I", link[-4:])[0], zlib.crc32(debug))
                self.assertIn(".debug_info", pe_sections(debug))

    def test_no_time_stamps_in_the_pe_headers(self):
        for name in SHIPPED + [f"{binary}.debug" for binary in SHIPPED]:
            folder = "debug" if name.endswith(".debug") else "bin"
            with self.subTest(file=name):
                content = self.read(f"{folder}/{name}")
                header = struct.unpack_from("<I", content, 0x3C)[0]
                self.assertEqual(content[header:header + 4], b"PE\0\0")
                self.assertEqual(struct.unpack_from("<I", content, header + 8)[0], 0, "COFF header")
                if folder == "bin":
                    private = self.objdump("-p", self.path(f"{folder}/{name}"))
                    for stamp in re.findall(r"Time/Date stamp\s+(\S+)", private):
                        self.assertEqual(int(stamp, 16), 0, "export table")
                    for stamp in re.findall(r"Time: ([0-9a-f]{8})", private):
                        self.assertEqual(int(stamp, 16), 0, "resource table")

    def test_version_resources_read_back_from_the_zip(self):
        result = wine(ENV["KIV_VERSION_TEST"], env={"KIV_PACKAGE_BIN": windows_path(self.path("bin"))})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_jbghost_from_the_zip_names_the_versions(self):
        jbghost = self.path("bin/jbghost.exe")
        result = wine(jbghost, "--version")
        self.assertEqual((result.returncode, result.stdout.replace("\r", "")), (0, f"jbghost {VERSION}\n"))
        result = wine(jbghost, "driver")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout.splitlines()[0],
                         f"ZORAZUZ.dll {VERSION}: interface revision 482, 26 entries from KivIFSetupEx")


class HostDeveloperPage(Package):
    """The README's way to hand a page to libtiff, built against the zip's
    headers and Debian's libtiff headers (compiled, not linked: there is no
    libtiff for Windows here), and the header's summary of it."""

    def example(self):
        with open(self.path("README.md")) as f:
            readme = f.read()
        section = readme[readme.index("## Handing a page to libtiff"):]
        return re.search(r"```c\n(.*?)```", section, re.S).group(1)

    def test_example_builds_with_libtiff(self):
        headers = os.path.join(self.work, "tiff-headers")
        os.makedirs(headers, exist_ok=True)
        # Only libtiff's own headers: their folder also holds glibc's.
        found = glob.glob("/usr/include/*/tiffio.h")
        self.assertTrue(found, "libtiff's headers (libtiff-dev) are not installed")
        for name in ("tiff.h", "tiffio.h", "tiffconf.h", "tiffvers.h"):
            link = os.path.join(headers, name)
            if not os.path.lexists(link):
                os.symlink(os.path.join(os.path.dirname(found[0]), name), link)
        source = os.path.join(self.work, "page_to_tiff.c")
        with open(source, "w") as f:
            f.write(self.example())
        build = subprocess.run(
            ["i686-w64-mingw32-gcc", "-std=c99", "-Wall", "-Wextra", "-Werror", "-I", self.path("include"),
             "-isystem", headers, "-c", source, "-o", os.path.join(self.work, "page_to_tiff.o")],
            capture_output=True, text=True)
        self.assertEqual(build.returncode, 0, build.stderr)

    def test_header_shows_the_same_calls(self):
        with open(self.path("include/zorazuz.h")) as f:
            header = f.read()
        calls = [line[len("//     "):] for line in header.splitlines() if line.startswith("//     TIFF")
                 or line.startswith("//     while") or line.startswith("//         if (TIFF")]
        self.assertGreaterEqual(len(calls), 5)
        example = self.example()
        for call in calls:
            self.assertIn(call.strip(), example)


class Example(Package):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.exe = os.path.join(cls.root, "bin", "read_document.exe")
        # Against the zip's headers and libraries only, as a C host.
        cls.build = subprocess.run(
            ["i686-w64-mingw32-gcc", "-std=c99", "-Wall", "-Wextra", "-Werror",
             "-I", os.path.join(cls.root, "include"), os.path.join(cls.root, "examples", "read_document.c"),
             "-L", os.path.join(cls.root, "lib"), "-lkivtiffn", "-o", cls.exe],
            capture_output=True, text=True)

    def run_example(self, document, copy):
        # Started in the zip's bin folder, where Windows finds the DLLs.
        return wine(self.exe, windows_path(document), windows_path(copy), cwd=self.path("bin"))

    def test_builds_from_the_zip_alone(self):
        self.assertEqual(self.build.returncode, 0, self.build.stderr)

    def test_reads_every_corpus_document_whole_or_names_the_refusal(self):
        self.assertEqual(self.build.returncode, 0, self.build.stderr)
        corpus = ENV["KIV_CORPUS"]
        documents = os.path.join(corpus, "jbig")
        rows = []
        with open(os.path.join(corpus, "corpus.txt")) as listing:
            for line in listing:
                file, _, width, length, planes, x, y, outcome = line.split()
                rows.append((file, width, length, planes, x, y, outcome))

        def run(row):
            file, *_ = row
            copy = os.path.join(self.work, file + ".copy")
            return row, copy, self.run_example(os.path.join(documents, file), copy)

        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            results = list(pool.map(run, rows))
        for (file, width, length, planes, x, y, outcome), copy, result in results:
            with self.subTest(document=file):
                document = windows_path(os.path.join(documents, file))
                out = result.stdout.replace("\r", "").splitlines()
                if outcome == "refused":
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn("read_document: ZorAZUZDocOpen: ERR_UNSUPPORTED_DOCUMENT (-4453)", result.stderr)
                    continue
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(os.path.join(documents, file), "rb") as f:
                    original = f.read()
                with open(copy, "rb") as f:
                    self.assertEqual(f.read(), original)
                self.assertEqual(out, [
                    f"{document}: width {width}, length {length}, {planes} bit plane(s), "
                    f"resolution {x} x {y} dpi",
                    f"{document}: {len(original)} bytes read into {windows_path(copy)}",
                ])

    def test_a_missing_document_is_reported_by_its_code_name(self):
        self.assertEqual(self.build.returncode, 0, self.build.stderr)
        result = self.run_example(os.path.join(self.work, "missing.jbg"), os.path.join(self.work, "missing.copy"))
        self.assertEqual(result.returncode, 1)
        self.assertRegex(result.stderr, r"^read_document: ZorAZUZDocOpen: ERR_[A-Z_]+ \(-45\d\d\)\n$")
        self.assertFalse(os.path.exists(os.path.join(self.work, "missing.copy")))

    def test_a_failed_read_leaves_an_existing_copy_as_it_was(self):
        self.assertEqual(self.build.returncode, 0, self.build.stderr)
        # A valid header at the start of a sparse 3 GiB file: the driver
        # opens it but cannot learn its size, so no data comes.
        corpus = os.path.join(ENV["KIV_CORPUS"], "jbig")
        with open(os.path.join(ENV["KIV_CORPUS"], "corpus.txt")) as listing:
            accepted = next(line.split()[0] for line in listing if line.split()[-1] == "open")
        with open(os.path.join(corpus, accepted), "rb") as f:
            header = f.read(20)
        big = os.path.join(self.work, "big.jbg")
        with open(big, "wb") as f:
            f.write(header)
            f.truncate(3 << 30)
        copy = os.path.join(self.work, "kept.copy")
        with open(copy, "wb") as f:
            f.write(b"the copy from before")
        try:
            result = self.run_example(big, copy)
        finally:
            os.remove(big)
        self.assertEqual(result.returncode, 1, result.stdout)
        self.assertIn("no whole document", result.stderr)
        with open(copy, "rb") as f:
            self.assertEqual(f.read(), b"the copy from before")
        self.assertFalse(os.path.exists(copy + ".part"))


if __name__ == "__main__":
    unittest.main()
