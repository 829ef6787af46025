#!/usr/bin/python3
"""The host program on documents served over http on 127.0.0.1 through
Wine's own Internet library, which cannot position an http resource: `info`
reports each document whole and `copy` gives back the served bytes exactly;
a name the server does not hold fails to open, the status named, and leaves
no copy behind; a copy reads the document over the network once.
Run under serve_loopback.sh; usage: jbghost_http_check.py <bin/jbghost>"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

JBGHOST = None
ERR_OPEN_FAILED = -4515
SERVED = ["small.jbg", "large.jbg", "docs/relative.jbg"]


def jbghost(*args, cwd=None):
    return subprocess.run([JBGHOST, *args], capture_output=True, text=True, timeout=120, cwd=cwd)


def entries(report, name):
    """Every object in a JSON report that describes the document `name`."""
    found = []
    if isinstance(report, dict):
        if report.get("name") == name:
            found.append(report)
        for value in report.values():
            found += entries(value, name)
    elif isinstance(report, list):
        for value in report:
            found += entries(value, name)
    return found


class HttpDocuments(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = os.environ["KIV_HTTP_ROOT"]
        cls.served = os.environ["KIV_SERVED"]
        cls.folder = tempfile.mkdtemp(prefix="jbghost-http-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def served_bytes(self, name):
        with open(os.path.join(self.served, name), "rb") as f:
            return f.read()

    def test_info_reports_every_document_whole(self):
        urls = [self.root + name for name in SERVED]
        result = jbghost("info", "--json", *urls)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        report = json.loads(result.stdout)
        for name, url in zip(SERVED, urls):
            with self.subTest(name):
                [entry] = entries(report, url)
                self.assertTrue(entry["accepted"], entry)
                self.assertEqual(entry["size"], len(self.served_bytes(name)))

    def requests(self):
        with open(os.environ["KIV_HTTP_LOG"]) as log:
            return [json.loads(line) for line in log]

    def test_copy_gives_the_served_bytes_read_once(self):
        for name in SERVED:
            with self.subTest(name):
                dest = os.path.join(self.folder, "copy-" + os.path.basename(name))
                # A URL of its own, so that the cache starts without it.
                url = self.root + name + "?copy"
                before = len(self.requests())
                result = jbghost("copy", url, dest)
                self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                with open(dest, "rb") as f:
                    self.assertEqual(f.read(), self.served_bytes(name))
                # The body crosses once, in its first block and the rest;
                # the verification reads the source again from the cache,
                # after the server said it had not changed.
                sent = [r for r in self.requests()[before:] if r["path"] == "/" + name + "?copy"]
                self.assertEqual(sum(r["bytes"] for r in sent), len(self.served_bytes(name)), sent)
                bodied = [r for r in sent if r["bytes"] != 0]
                self.assertEqual(sent[:len(bodied)], bodied, sent)
                self.assertLessEqual(len(bodied), 2, sent)
                self.assertEqual([r["status"] for r in sent[len(bodied):]], [304] * (len(sent) - len(bodied)), sent)
                self.assertGreater(len(sent), len(bodied), sent)

    def test_a_name_the_server_lacks_fails_to_open_with_its_status(self):
        url = self.root + "nothere.jbg"
        before = len(self.requests())
        result = jbghost("info", "--json", url)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        [entry] = entries(json.loads(result.stdout), url)
        self.assertFalse(entry["accepted"])
        self.assertEqual(entry["code"], ERR_OPEN_FAILED)
        self.assertIn("http status 404", entry["note"])
        # The refusal is reported from the one open: the name is not asked again.
        self.assertEqual([r["path"] for r in self.requests()[before:]], ["/nothere.jbg"])
        dest = os.path.join(self.folder, "nothere.jbg")
        result = jbghost("copy", url, dest)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertFalse(os.path.exists(dest))

    def test_a_redirect_loop_costs_one_open_of_bounded_requests(self):
        url = self.root + "loop/small.jbg"
        before = len(self.requests())
        result = jbghost("info", "--json", url)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        [entry] = entries(json.loads(result.stdout), url)
        self.assertEqual(entry["code"], ERR_OPEN_FAILED)
        self.assertIn("http status 302", entry["note"])
        # The first request and URL_MOST_REDIRECTS (10) followed.
        self.assertEqual(len(self.requests()[before:]), 11)


if __name__ == "__main__":
    JBGHOST = sys.argv.pop(1)
    unittest.main()
