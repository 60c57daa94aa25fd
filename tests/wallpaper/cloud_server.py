#!/usr/bin/env python3
# cloud_server.py FOLDER PORTFILE - a local HTTP server for the cloud map's
# tests: serves FOLDER's files with validators (ETag, Last-Modified) and
# answers conditional requests with 304; and the bad answers of the tests
# by path. Writes its port to PORTFILE once it listens. Counts the requests
# and the bodies sent: GET /count answers "requests bodies".
import http.server
import os
import socketserver
import sys
import threading
import time

FOLDER, PORTFILE = sys.argv[1], sys.argv[2]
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
            return self.answer(301, headers=[("Location", "/band.jpg")])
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
