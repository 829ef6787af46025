#!/usr/bin/python3
"""The host program on https documents from the test's nginx: one whose
certificate the prefix trusts reports whole; one whose certificate comes
from an authority nothing trusts, or names another host, fails to open and
jbghost says why in words, from the Internet library's code.
Run under serve_real.sh; usage: jbghost_https_check.py <bin/jbghost>"""
import json
import os
import subprocess
import sys
import unittest

JBGHOST = None
ERR_OPEN_FAILED = -4515


def info(url):
    result = subprocess.run([JBGHOST, "info", "--json", url], capture_output=True, text=True, timeout=120)
    report = json.loads(result.stdout)
    [entry] = [d for d in report["documents"] if d["name"] == url]
    return result.returncode, entry


class HttpsRefusals(unittest.TestCase):
    def test_a_trusted_certificate_reads_whole(self):
        url = os.environ["KIV_HTTPS_ROOT"] + "small.jbg"
        status, entry = info(url)
        self.assertEqual(status, 0, entry)
        self.assertTrue(entry["accepted"], entry)
        self.assertEqual(entry["size"], os.path.getsize(os.path.join(os.environ["KIV_SERVED"], "small.jbg")))

    def test_a_refused_certificate_is_named_in_words(self):
        cases = [
            ("KIV_HTTPS_UNTRUSTED_ROOT", "the server's certificate is not trusted"),
            ("KIV_HTTPS_OTHER_NAME_ROOT", "the certificate names another host"),
        ]
        for root, words in cases:
            with self.subTest(root):
                status, entry = info(os.environ[root] + "small.jbg")
                self.assertEqual(status, 1, entry)
                self.assertFalse(entry["accepted"], entry)
                self.assertEqual(entry["code"], ERR_OPEN_FAILED)
                self.assertIn(words, entry["note"] or "", entry)


if __name__ == "__main__":
    JBGHOST = sys.argv.pop(1)
    unittest.main()
