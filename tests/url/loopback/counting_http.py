#!/usr/bin/python3
"""An http server on 127.0.0.1 that serves one folder and writes one JSON
line per request to a log: the method, the path, the request headers that
steer caching and ranges, the status and the body bytes that the socket
took. Paths steer the answer:
  /nolength/<file>  the file without Content-Length (the connection closes)
  /stall/<file>     the request is read and never answered
  /stallbody/<file> the headers and the first half of the body, then nothing
Every answer of a file carries an ETag (of the file's size and time) and
Last-Modified, honours If-None-Match and If-Modified-Since with 304 and a
single "bytes=a-b" Range (with If-Range) with 206.
usage: counting_http.py <folder> <log> <port file>"""
import email.utils
import http.server
import json
import os
import sys
import threading
import time

PIECE = 65536
STALL_SECONDS = 600


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, status, sent):
        wanted = ("If-None-Match", "If-Modified-Since", "Range", "If-Range", "Connection")
        entry = {"method": self.command, "path": self.path, "status": status, "bytes": sent,
                 "headers": {k: self.headers[k] for k in wanted if self.headers[k] is not None}}
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(json.dumps(entry) + "\n")

    def do_GET(self):
        mode = ""
        path = self.path.split("?", 1)[0]
        for prefix in ("/nolength/", "/stall/", "/stallbody/"):
            if path.startswith(prefix):
                mode = prefix.strip("/")
                path = "/" + path[len(prefix):]
        local = os.path.join(self.server.folder, path.lstrip("/"))
        if mode == "stall":
            self.record(0, 0)
            time.sleep(STALL_SECONDS)
            return
        if not os.path.isfile(local):
            body = b"<html>no such document</html>"
            self.send_response(404)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            self.record(404, len(body))
            return
        with open(local, "rb") as f:
            data = f.read()
        stat = os.stat(local)
        etag = '"%x-%x"' % (stat.st_size, int(stat.st_mtime_ns))
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        if self.unchanged(etag, stat.st_mtime):
            self.send_response(304)
            self.send_header("ETag", etag)
            self.send_header("Last-Modified", modified)
            self.end_headers()
            self.record(304, 0)
            return
        start, end, status = 0, len(data), 200
        wanted_range = self.headers["Range"]
        if_range = self.headers["If-Range"]
        if wanted_range and wanted_range.startswith("bytes=") and (if_range is None or if_range in (etag, modified)):
            first, _, last = wanted_range[6:].partition("-")
            if first.isdigit() and int(first) < len(data):
                start = int(first)
                end = min(len(data), int(last) + 1) if last.isdigit() else len(data)
                status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", modified)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, len(data)))
        # As an HTTP/1.1 server must, the connection ends after an answer
        # whose request asked so, or whose body has no length to end it.
        if mode == "nolength" or (self.headers["Connection"] or "").lower() == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        if mode != "nolength":
            self.send_header("Content-Length", str(end - start))
        self.end_headers()
        body = data[start:end]
        if mode == "stallbody":
            body = body[: len(body) // 2]
        sent = 0
        try:
            while sent < len(body):
                sent += self.connection.send(body[sent:sent + PIECE])
        except OSError:
            self.close_connection = True
        self.record(status, sent)
        if mode == "stallbody":
            time.sleep(STALL_SECONDS)

    def unchanged(self, etag, mtime):
        none_match = self.headers["If-None-Match"]
        if none_match is not None:
            return etag in [tag.strip() for tag in none_match.split(",")]
        since = self.headers["If-Modified-Since"]
        if since is None:
            return False
        try:
            return int(mtime) <= email.utils.parsedate_to_datetime(since).timestamp()
        except (TypeError, ValueError):
            return False


def main():
    folder, log_path, port_file = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = folder
    server.log_path = log_path
    server.log_lock = threading.Lock()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
