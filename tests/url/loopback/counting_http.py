#!/usr/bin/python3
"""An http server on 127.0.0.1 that serves one folder and writes one JSON
line per request to a log: the method, the path, the request headers that
steer caching, ranges and credentials, the status and the body bytes that
the socket took. The first part of a path may name a way of answering
(MODES below); the rest names the file.
Every answer of a file carries an ETag (of the file's size and time) and
Last-Modified, unless its mode leaves them out, honours If-None-Match and
If-Modified-Since with 304 and a single "bytes=a-b" Range (with If-Range)
with 206.
usage: counting_http.py <folder> <log> <port file>"""
import base64
import collections
import email.utils
import http.server
import json
import os
import socket
import struct
import sys
import threading
import time
import urllib.parse

PIECE = 65536
STALL_SECONDS = 600
STALL_AFTER = 10000          # body bytes a stalled answer sends first
UNASKED_RANGE_START = 1000   # where the part that a "partial" answer sends unasked begins
LOOP_LIMIT = 100             # redirects of a loop before it gives up with 404, so that no client loops for ever
CREDENTIALS = "alice:s3cret"  # what "authredirect" asks for
VANISH_ORDER = "vanish.order"  # in the folder: the path of a file that "vanish" removes

# send: the body bytes sent (None: all, "half": half, or a count), then what
# follows them ("close": the connection ends; "reset": it is reset; "stall":
# nothing comes, the connection stays open).
Mode = collections.namedtuple(
    "Mode", "length validator chunked send then unasked_range vanish ranges",
    defaults=(True, True, False, None, None, False, False, True))
MODES = {
    "": Mode(),
    # Without Content-Length, as a page made on the fly: the end of the
    # connection ends the body, and a range is answered with the whole.
    "nolength": Mode(length=False, ranges=False),
    # Without ETag or Last-Modified; conditions are not looked at.
    "novalidator": Mode(validator=False),
    # The headers and STALL_AFTER bytes of the body, then nothing.
    "stallbody": Mode(send=STALL_AFTER, then="stall"),
    # The full Content-Length, half the body, then the connection closes.
    "cut": Mode(send="half", then="close"),
    # The same, the connection reset.
    "reset": Mode(send="half", then="reset"),
    # Chunked, half the body, and the connection closes before the last
    # chunk; a range is answered with the whole.
    "chunkcut": Mode(length=False, chunked=True, send="half", then="close", ranges=False),
    # A plain GET answered 206 with the body from UNASKED_RANGE_START.
    "partial": Mode(unasked_range=True),
    # Before a 304, the file named in VANISH_ORDER is removed: the client's
    # cached copy goes between its look at the cache and its request.
    "vanish": Mode(vanish=True),
}
# Modes that never reach a file:
#   /stall/<file>         the request is read and never answered
#   /loop/<file>          302 to the same path with ?hop=n+1, up to LOOP_LIMIT
#   /authredirect/<file>?to=<port>  401 asking for Basic CREDENTIALS, and with
#                         them 302 to http://localhost:<port>/<file>


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, status, sent):
        wanted = ("If-None-Match", "If-Modified-Since", "Range", "If-Range", "Connection", "Authorization")
        entry = {"method": self.command, "path": self.path, "status": status, "bytes": sent,
                 "headers": {k: self.headers[k] for k in wanted if self.headers[k] is not None}}
        with self.server.log_lock, open(self.server.log_path, "a") as log:
            log.write(json.dumps(entry) + "\n")

    def answer(self, status, headers=(), body=b""):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.record(status, len(body))

    def do_GET(self):
        path, _, query = self.path.partition("?")
        first, _, rest = path.lstrip("/").partition("/")
        mode = first if rest and (first in MODES or first in ("stall", "loop", "authredirect")) else ""
        if mode:
            path = "/" + rest
        if mode == "stall":
            self.record(0, 0)
            time.sleep(STALL_SECONDS)
            return
        if mode == "loop":
            hop = int(urllib.parse.parse_qs(query).get("hop", ["0"])[0])
            if hop >= LOOP_LIMIT:
                self.answer(404)
            else:
                self.answer(302, [("Location", "/loop%s?hop=%d" % (path, hop + 1))])
            return
        if mode == "authredirect":
            wanted = "Basic " + base64.b64encode(CREDENTIALS.encode()).decode()
            if self.headers["Authorization"] != wanted:
                self.answer(401, [("WWW-Authenticate", 'Basic realm="loopback"')])
                return
            port = urllib.parse.parse_qs(query)["to"][0]
            self.answer(302, [("Location", "http://localhost:%s%s" % (port, path))])
            return
        self.serve_file(MODES[mode], os.path.join(self.server.folder, path.lstrip("/")))

    def serve_file(self, mode, local):
        if not os.path.isfile(local):
            self.answer(404, body=b"<html>no such document</html>")
            return
        with open(local, "rb") as f:
            data = f.read()
        stat = os.stat(local)
        etag = '"%x-%x"' % (stat.st_size, int(stat.st_mtime_ns))
        modified = email.utils.formatdate(stat.st_mtime, usegmt=True)
        validators = [("ETag", etag), ("Last-Modified", modified)] if mode.validator else []
        if mode.validator and self.unchanged(etag, stat.st_mtime):
            if mode.vanish:
                self.vanish()
            self.answer(304, validators)
            return
        start, end, status = 0, len(data), 200
        wanted_range = self.headers["Range"]
        if_range = self.headers["If-Range"]
        if mode.unasked_range:
            start, status = UNASKED_RANGE_START, 206
        elif (mode.ranges and wanted_range and wanted_range.startswith("bytes=")
              and (if_range is None or if_range in (etag, modified))):
            first, _, last = wanted_range[6:].partition("-")
            if first.isdigit() and int(first) < len(data):
                start = int(first)
                end = min(len(data), int(last) + 1) if last.isdigit() else len(data)
                status = 206
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        for name, value in validators:
            self.send_header(name, value)
        if status == 206:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, end - 1, len(data)))
        # As an HTTP/1.1 server must, the connection ends after an answer
        # whose request asked so, or whose body has no length to end it.
        if (not mode.length and not mode.chunked) or (self.headers["Connection"] or "").lower() == "close":
            self.send_header("Connection", "close")
            self.close_connection = True
        if mode.chunked:
            self.send_header("Transfer-Encoding", "chunked")
        elif mode.length:
            self.send_header("Content-Length", str(end - start))
        self.end_headers()
        body = data[start:end]
        if mode.send == "half":
            body = body[: len(body) // 2]
        elif mode.send is not None:
            body = body[: mode.send]
        sent = 0
        try:
            while sent < len(body):
                piece = body[sent:sent + PIECE]
                if mode.chunked:
                    self.connection.sendall(b"%x\r\n" % len(piece) + piece + b"\r\n")
                    sent += len(piece)
                else:
                    sent += self.connection.send(piece)
            if mode.chunked and mode.then is None:
                self.connection.sendall(b"0\r\n\r\n")
        except OSError:
            self.close_connection = True
        self.record(status, sent)
        if mode.then == "stall":
            time.sleep(STALL_SECONDS)
        elif mode.then == "reset":
            # A close with a zero linger time sends RST rather than FIN.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            self.close_connection = True
        elif mode.then == "close":
            self.connection.shutdown(socket.SHUT_RDWR)
            self.close_connection = True

    def vanish(self):
        order = os.path.join(self.server.folder, VANISH_ORDER)
        try:
            with open(order) as f:
                os.remove(f.read().strip())
            os.remove(order)
        except OSError:
            pass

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


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A connection that the answer itself reset or cut ends in an error
        # of the socket, which is what the mode asked for.
        pass


def main():
    folder, log_path, port_file = sys.argv[1:4]
    server = Server(("127.0.0.1", 0), Handler)
    server.folder = folder
    server.log_path = log_path
    server.log_lock = threading.Lock()
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.replace(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
