#!/usr/bin/env python3
# cloud_server.py FOLDER PORTFILE [JPEG] - a local HTTP server for the cloud
# map's tests. It makes its fixtures in FOLDER: band.png, a grey cloud map
# 256x128 with a band of full cloud from the equator to 22.5 degrees north
# and clear sky elsewhere; band-alpha.png, the same band as white with
# alpha; wide.png (3:1); huge.png, a header declaring 60000x30000; text; and
# from JPEG (a good JPEG cloud map) good.jpg and truncated.jpg, its first
# half. It serves FOLDER's files with validators (ETag, Last-Modified) and
# answers a matching If-None-Match with 304, and the bad answers of the
# tests by path. Writes its port to PORTFILE once it listens. Counts the
# requests and the bodies sent: GET /count answers "requests bodies".
import http.server
import os
import socketserver
import struct
import sys
import threading
import time
import zlib

FOLDER, PORTFILE = sys.argv[1], sys.argv[2]


def png(width, height, rows, colour_type, declared=None):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    w, h = declared or (width, height)
    header = struct.pack(">IIBBBBB", w, h, 8, colour_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def band_rows(width, height, pixel, clear):
    # Rows 48..63 of 128: latitudes 22.5 north to the equator.
    return [(pixel if height * 3 // 8 <= y < height // 2 else clear) * width for y in range(height)]


def write(name, data):
    with open(os.path.join(FOLDER, name), "wb") as f:
        f.write(data)


os.makedirs(FOLDER, exist_ok=True)
write("band.png", png(256, 128, band_rows(256, 128, b"\xff", b"\0"), 0))
write("band-alpha.png", png(256, 128, band_rows(256, 128, b"\xff\xff", b"\xff\0"), 4))
write("wide.png", png(384, 128, [b"\x80" * 384] * 128, 0))
write("huge.png", png(4, 2, [b"\0" * 4] * 2, 0, declared=(60000, 30000)))
write("text", b"This is not a picture.\n")
if len(sys.argv) > 3:
    with open(sys.argv[3], "rb") as f:
        jpeg = f.read()
    write("good.jpg", jpeg)
    write("truncated.jpg", jpeg[: len(jpeg) // 2])
lock = threading.Lock()
counts = {"requests": 0, "bodies": 0}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body:
            self.wfile.write(body)

    def do_GET(self):
        path = self.path.split("?")[0]
        if path == "/count":
            with lock:
                text = "%d %d" % (counts["requests"], counts["bodies"])
            return self.answer(200, text.encode())
        with lock:
            counts["requests"] += 1
        port = self.server.server_address[1]
        if path == "/404":
            return self.answer(404, b"not here")
        if path == "/500":
            return self.answer(500, b"broken")
        if path == "/redirect-http":
            return self.answer(302, headers=[("Location", "http://example.com/clouds.jpg")])
        if path == "/redirect-loop":
            return self.answer(302, headers=[("Location", "http://127.0.0.1:%d/redirect-loop" % port)])
        if path == "/redirect-map":
            return self.answer(301, headers=[("Location", "/band.png")])
        if path == "/big":
            size = 100 << 20
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            chunk = b"\0" * 65536
            try:
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
            except OSError:
                pass
            return
        if path == "/stall":
            time.sleep(600)
            return
        if path == "/drip":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            try:
                for _ in range(1000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(1)
            except OSError:
                pass
            return
        name = os.path.basename(path)
        full = os.path.join(FOLDER, name)
        if not name or not os.path.isfile(full):
            return self.answer(404, b"no such file")
        stat = os.stat(full)
        etag = '"%x-%x"' % (int(stat.st_mtime), stat.st_size)
        modified = self.date_time_string(int(stat.st_mtime))
        headers = [("ETag", etag), ("Last-Modified", modified)]
        if self.headers.get("If-None-Match") == etag:
            return self.answer(304, headers=headers)
        with open(full, "rb") as f:
            body = f.read()
        with lock:
            counts["bodies"] += 1
        return self.answer(200, body, headers + [("Content-Type", "image/jpeg")])


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
with open(PORTFILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(PORTFILE + ".tmp", PORTFILE)
server.serve_forever()
