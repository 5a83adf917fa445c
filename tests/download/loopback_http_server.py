#!/usr/bin/env python3
"""HTTP server on 127.0.0.1 for the download tests and benchmark.

Prints the port it listens on, then serves until killed. Paths:
  /data/N?length=0&chunk=B&delay=MS  N bytes of a fixed pattern in chunks of B bytes with MS ms
                                      between them; length=0 leaves out Content-Length
  /status/N                           answers with status N
  /echo-path/...                      the raw request path as body
  /headers                            the request headers as body (also through the server as a proxy)
  /auth                               200 for user "user" with password "secret", else 401
  /cookies                            the Cookie header as body; sets two cookies
  /post                               "<content type>|<request body>"
  /type?ct=T                          a body of content type T
  /date?form=F                        Last-Modified in form rfc1123, rfc850 or asctime
  /redirect?to=U                      302 to U
  /silent                             never answers
  /hold?until=N                       answers once N requests have been held at the same time (at
                                      most a minute); /stats reports the most held at once
  /file/NAME?latency=MS&size=N        N bytes (default 20480) after MS ms
  /data/N?close=1                     ... with "Connection: close"
  /chunked/N?chunk=B                  N bytes of the pattern in chunks of B bytes
  /raw/NAME                           the bytes of RAW[NAME] as they stand, then the close
  /request/...                        the request line and headers as received
  /drop-next                          answers, then closes the connection at its next request
  /chain/N                            302 to /chain/N-1; /chain/0 answers "end"
  /connections                        connections accepted so far
"""
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

PATTERN = bytes(range(256)) * 256
# Answers written byte for byte: framings and faults a well-behaved server never sends.
RAW = {
    "garbage": b"garbage\r\n\r\n",
    "empty": b"",
    "bad-length": b"HTTP/1.1 200 OK\r\nContent-Length: abc\r\n\r\nhello",
    "short": b"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhello",
    "bad-chunk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n",
    "cut-chunk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
    "no-last-chunk": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n",
    "chunk-extras": b"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Length: 99\r\n\r\n"
                    b"2;x=y\r\nok\r\n0\r\nTrailer: 1\r\n\r\n",
    "bad-status": b"HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n",
    "http10": b"HTTP/1.0 200 OK\r\n\r\nbody10",
    "cut-headers": b"HTTP/1.1 200 OK\r\nContent-Le",
    "no-colon": b"HTTP/1.1 200 OK\r\nWeird line\r\nContent-Length: 2\r\n\r\nok",
    "bare-lf": b"HTTP/1.1 200 OK\nContent-Type: text/x\nContent-Length: 2\n\nok",
    "continue": b"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
    "no-content": b"HTTP/1.1 204 No Content\r\n\r\n",
    "huge-length": b"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\nok",
    "empty-location": b"HTTP/1.1 302 Found\r\nLocation: \r\nContent-Length: 0\r\n\r\n",
    "spaced-location": b"HTTP/1.1 302 Found\r\nLocation: ../echo-path/a b\xc3\xa9?x y#z\r\nContent-Length: 3\r\n\r\nabc",
}
lock = threading.Condition()
active = 0
max_active = 0
connections = 0


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body leave in separate writes: without this a kept-alive connection stalls
    # on the client's delayed acknowledgement.
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def setup(self):
        global connections
        super().setup()
        with lock:
            connections += 1

    def send_body(self, body, status=200, content_type="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        ctype = self.headers.get("Content-Type", "")
        self.send_body(ctype.encode() + b"|" + body, content_type="text/plain")

    def do_GET(self):
        global active, max_active
        if getattr(self, "drop_next", False):
            # Closed without an answer, as a server ends a kept-alive connection it thinks idle.
            self.close_connection = True
            return
        url = urlsplit(self.path)
        query = {k: v[0] for k, v in parse_qs(url.query).items()}
        parts = url.path.strip("/").split("/")
        head = parts[0]
        if head == "data":
            self.send_data(int(parts[1]), query)
        elif head == "status":
            self.send_body(b"status page", status=int(parts[1]), content_type="text/html")
        elif head == "echo-path":
            self.send_body(self.path.encode(), content_type="text/plain")
        elif head == "headers":
            self.send_body(str(self.headers).encode(), content_type="text/plain")
        elif head == "auth":
            if self.headers.get("Authorization") == "Basic dXNlcjpzZWNyZXQ=":
                self.send_body(b"welcome", content_type="text/plain")
            else:
                self.send_body(b"who are you", status=401, content_type="text/html",
                               extra=[("WWW-Authenticate", 'Basic realm="test"')])
        elif head == "cookies":
            self.send_body(self.headers.get("Cookie", "").encode(), content_type="text/plain", extra=[
                ("Set-Cookie", "session=abc123; Path=/; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Domain=127.0.0.1"),
                ("Set-Cookie", "theme=dark; HttpOnly")])
        elif head == "type":
            self.send_body(b"typed", content_type=query.get("ct", "text/plain"))
        elif head == "date":
            forms = {"rfc1123": "Sun, 06 Nov 1994 08:49:37 GMT",
                     "rfc850": "Sunday, 06-Nov-94 08:49:37 GMT",
                     "asctime": "Sun Nov  6 08:49:37 1994"}
            self.send_body(b"dated", extra=[("Last-Modified", forms[query["form"]])])
        elif head == "redirect":
            self.send_response(302)
            self.send_header("Location", query["to"])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif head == "silent":
            time.sleep(3600)
        elif head == "hold":
            with lock:
                active += 1
                max_active = max(max_active, active)
                lock.notify_all()
                lock.wait_for(lambda: max_active >= int(query.get("until", "1")), timeout=60)
                active -= 1
            self.send_body(b"held")
        elif head == "connections":
            with lock:
                body = str(connections).encode()
            self.send_body(body, content_type="text/plain")
        elif head == "stats":
            with lock:
                body, max_active = str(max_active).encode(), 0
            self.send_body(body, content_type="text/plain")
        elif head == "raw":
            self.wfile.write(RAW[parts[1]])
            self.close_connection = True
        elif head == "request":
            self.send_body((self.requestline + "\n" + str(self.headers)).encode(), content_type="text/plain")
        elif head == "drop-next":
            self.send_body(b"dropping")
            self.drop_next = True
        elif head == "chain":
            left = int(parts[1])
            if left == 0:
                self.send_body(b"end", content_type="text/plain")
            else:
                self.send_response(302)
                self.send_header("Location", "/chain/" + str(left - 1))
                self.send_header("Content-Length", "0")
                self.end_headers()
        elif head == "chunked":
            self.send_chunked(int(parts[1]), int(query.get("chunk", "4096")))
        elif head == "file":
            time.sleep(int(query.get("latency", "0")) / 1000)
            size = int(query.get("size", "20480"))
            self.send_body((PATTERN * (size // len(PATTERN) + 1))[:size])
        else:
            self.send_body(b"no such test page", status=404, content_type="text/html")

    def send_data(self, size, query):
        chunk = int(query.get("chunk", "16384"))
        delay = int(query.get("delay", "0")) / 1000
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if query.get("close") == "1":
            self.send_header("Connection", "close")
            self.close_connection = True
        if query.get("length", "1") == "0":
            # Without a length the end of the body is the end of the connection.
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(size))
        self.end_headers()
        sent = 0
        try:
            while sent < size:
                n = min(chunk, size - sent)
                self.wfile.write((PATTERN * (n // len(PATTERN) + 1))[:n])
                self.wfile.flush()
                sent += n
                if delay and sent < size:
                    time.sleep(delay)
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True


    def send_chunked(self, size, chunk):
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        body = (PATTERN * (size // len(PATTERN) + 1))[:size]
        for start in range(0, size, chunk):
            piece = body[start:start + chunk]
            self.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        self.wfile.write(b"0\r\n\r\n")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
