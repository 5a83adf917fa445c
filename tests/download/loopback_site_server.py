#!/usr/bin/env python3
"""Static HTTP server on 127.0.0.1 for capture tests and the capture benchmark.

Usage: loopback_site_server.py ROOT [--single] [--close] [--backlog N]
Serves the files under ROOT. Prints its port, then serves until killed.
  --single     one connection at a time (no threads), as small embedded servers do
  --close      every answer closes its connection (HTTP/1.0); otherwise connections are kept alive
  --backlog N  the listen queue (default 5, Python's own)
  /__log       the paths requested so far, one a line
  /__stats     "connections N" and "most-open M": connections accepted, and most open at once
"""
import mimetypes
import os
import sys
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer, ThreadingHTTPServer
from urllib.parse import unquote, urlsplit

ROOT = os.path.realpath(sys.argv[1])
SINGLE = "--single" in sys.argv
CLOSE = "--close" in sys.argv
BACKLOG = int(sys.argv[sys.argv.index("--backlog") + 1]) if "--backlog" in sys.argv else 5
lock = threading.Lock()
requested = []
connections = 0
open_now = 0
most_open = 0


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0" if CLOSE else "HTTP/1.1"
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def setup(self):
        global connections, open_now, most_open
        super().setup()
        with lock:
            connections += 1
            open_now += 1
            most_open = max(most_open, open_now)

    def finish(self):
        global open_now
        super().finish()
        with lock:
            open_now -= 1

    def send_body(self, body, status=200, content_type="text/plain"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        path = urlsplit(self.path).path
        if path == "/__log":
            with lock:
                return self.send_body("".join(p + "\n" for p in requested).encode())
        if path == "/__stats":
            with lock:
                return self.send_body(f"connections {connections}\nmost-open {most_open}\n".encode())
        with lock:
            requested.append(self.path)
        file = os.path.realpath(os.path.join(ROOT, unquote(path).lstrip("/")))
        if os.path.isdir(file):
            file = os.path.join(file, "index.html")
        if not file.startswith(ROOT + os.sep) or not os.path.isfile(file):
            return self.send_body(b"not found", status=404, content_type="text/html")
        with open(file, "rb") as f:
            body = f.read()
        ctype = mimetypes.guess_type(file)[0] or "application/octet-stream"
        if ctype.startswith("text/") and "charset" not in ctype and "--charset" in sys.argv:
            ctype += "; charset=" + sys.argv[sys.argv.index("--charset") + 1]
        self.send_body(body, content_type=ctype)


def main():
    base = HTTPServer if SINGLE else ThreadingHTTPServer
    server_class = type("Server", (base,), {"daemon_threads": True, "request_queue_size": BACKLOG})
    server = server_class(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
