#!/usr/bin/python3
"""A small HTTP server for tests, on a loopback address.

    http_peer.py --host 127.0.0.1 --port 0 --routes routes.json --record DIR [--tls CERT KEY]

Prints "PORT <n>" once it listens. Every request is stored whole, exactly as its bytes
arrived (request line, headers and body), as DIR/request-<n>.bin, numbered from 1 in the
order in which they were read in full. The routes file is read again for every request, so a
test may change it between requests. It maps a path (the request target without its query;
for a request in proxy form, the address's path) to an answer, "*" to the answer for any other
path:

    status, reason     the status line (200, "OK")
    headers            extra header lines, {"Name": "value"}
    body               the body as text, or body_hex as hexadecimal, or size: n bytes of the
                       pattern byte(i) = (i ^ (i >> 8) ^ (i >> 16)) & 0xFF
    length             the Content-Length to announce (default: the body's length); with
                       "length": null none is sent and the connection closes after the body
    chunked            send the body in chunks of 1000 bytes
    cut                close the connection after this many bytes of the body
    drop               close the connection without answering
    stall              record the request, then answer nothing until the client goes away
    stall_body         send the status and headers, then nothing until the client goes away
    hold, release      send the first hold bytes of the body, then wait until the file
                       DIR/<release> exists (or the client goes away) before the rest
    no_continue        do not answer "Expect: 100-continue" with 100 Continue

With --tls the server speaks HTTPS with the certificate and key of the two PEM files.
Without a matching route the answer is 404 with the body "no route". Every answer closes its
connection.
"""
import argparse
import json
import os
import select
import socket
import socketserver
import ssl
import sys
import threading
import urllib.parse

ARGS = None
LOCK = threading.Lock()
COUNTER = [0]


# The pattern over one 64 KiB block, and the byte that the block's place adds to it.
BASE = bytes(((j ^ (j >> 8)) & 0xFF) for j in range(65536))
TABLES = [bytes(b ^ c for b in range(256)) for c in range(256)]


def pattern(start, count):
    out = bytearray()
    pos, end = start, start + count
    while pos < end:
        block = pos & ~0xFFFF
        data = BASE.translate(TABLES[(block >> 16) & 0xFF])
        stop = min(end - block, 65536)
        out += data[pos - block:stop]
        pos = block + stop
    return bytes(out)


def record(raw):
    with LOCK:
        COUNTER[0] += 1
        n = COUNTER[0]
    path = os.path.join(ARGS.record, "request-%d.bin" % n)
    with open(path + ".tmp", "wb") as f:
        f.write(raw)
    os.replace(path + ".tmp", path)


def load_routes():
    try:
        with open(ARGS.routes, "rb") as f:
            return json.loads(f.read().decode("utf-8"))
    except (OSError, ValueError):
        return {}


def wait_for_close(conn, limit=60):
    conn.settimeout(limit)
    try:
        while conn.recv(65536):
            pass
    except OSError:
        pass


def wait_for_release(conn, path, limit=60):
    """True once path exists; False when the client went away or the limit passed."""
    waited = 0.0
    while not os.path.exists(path):
        readable, _, _ = select.select([conn], [], [], 0.02)
        if readable:
            try:
                if not conn.recv(65536):
                    return False
            except OSError:
                return False
        waited += 0.02
        if waited > limit:
            return False
    return True


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        conn = self.request
        conn.settimeout(30)
        raw = b""
        try:
            while b"\r\n\r\n" not in raw:
                chunk = conn.recv(65536)
                if not chunk:
                    return
                raw += chunk
                if len(raw) > (1 << 20):
                    return
            head, _, rest = raw.partition(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            target = lines[0].split(" ")[1] if len(lines[0].split(" ")) > 1 else "/"
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            routes = load_routes()
            route = routes.get(urllib.parse.urlsplit(target).path, routes.get("*"))
            if headers.get("expect", "").lower() == "100-continue" and not (route or {}).get("no_continue"):
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            length = int(headers.get("content-length", "0") or "0")
            body = rest
            while len(body) < length:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                body += chunk
            record(head + b"\r\n\r\n" + body)
            self.answer(conn, route)
        except OSError:
            pass

    def answer(self, conn, route):
        if route is None:
            route = {"status": 404, "reason": "Not Found", "body": "no route"}
        if route.get("drop"):
            return
        if route.get("stall"):
            wait_for_close(conn)
            return
        if "body_hex" in route:
            body = bytes.fromhex(route["body_hex"])
        elif "size" in route:
            body = None
            size = int(route["size"])
        else:
            body = route.get("body", "").encode("utf-8")
        total = size if body is None else len(body)
        status = int(route.get("status", 200))
        out = "HTTP/1.1 %d %s\r\n" % (status, route.get("reason", "OK"))
        for name, value in route.get("headers", {}).items():
            out += "%s: %s\r\n" % (name, value)
        chunked = bool(route.get("chunked"))
        if chunked:
            out += "Transfer-Encoding: chunked\r\n"
        elif "length" not in route:
            out += "Content-Length: %d\r\n" % total
        elif route["length"] is not None:
            out += "Content-Length: %d\r\n" % int(route["length"])
        out += "Connection: close\r\n\r\n"
        conn.sendall(out.encode("latin-1"))
        if route.get("stall_body"):
            wait_for_close(conn)
            return
        cut = route.get("cut")
        limit = total if cut is None else min(total, int(cut))
        hold = route.get("hold")
        sent = 0
        step = 1000 if chunked else 65536
        while sent < limit:
            if hold is not None and sent >= int(hold):
                if not wait_for_release(conn, os.path.join(ARGS.record, route["release"])):
                    return
                hold = None
            n = min(step, limit - sent)
            if hold is not None:
                n = min(n, int(hold) - sent)
            piece = pattern(sent, n) if body is None else body[sent:sent + n]
            if chunked:
                conn.sendall(b"%x\r\n" % n + piece + b"\r\n")
            else:
                conn.sendall(piece)
            sent += n
        if chunked and cut is None:
            conn.sendall(b"0\r\n\r\n")
        try:
            conn.shutdown(socket.SHUT_WR)
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = False
    context = None

    def get_request(self):
        conn, address = super().get_request()
        if self.context is not None:
            conn.settimeout(10)
            try:
                conn = self.context.wrap_socket(conn, server_side=True)
            except (OSError, ssl.SSLError):
                conn.close()
                raise OSError("handshake failed")
        return conn, address


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--record", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    ARGS = parser.parse_args()
    try:
        server = Server((ARGS.host, ARGS.port), Handler)
    except OSError as e:
        print("ERROR %s" % e, flush=True)
        return 1
    if ARGS.tls:
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.context.load_cert_chain(ARGS.tls[0], ARGS.tls[1])
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
