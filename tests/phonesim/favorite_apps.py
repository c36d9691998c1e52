#!/usr/bin/python3
"""The phone's favourite-app server on port 6007: its list of launchable apps ("info.data") and
their icons ("icon.data"), as the PC fetches them with the phone's address as proxy (requests
in absolute form).

    favorite_apps.py --host 127.a.b.c --dir DIR --scenario NAME

Prints "READY" once it listens (or exits 1 when the address is taken). Appends the request line
of every request to DIR/requests.log, and "STALLED" there once a stalled body has begun. Writes
the icon of every app whose file name is plain to DIR/icons/<package>.<activity suffix>.jpg,
as the PC is to cache it.

info.data: one line per app, "<type>/&%<label>/&%<package>/&%<activity>/&%<icon bytes>", LF.
icon.data: the icons, PNG pictures made here with zlib, one after the other in line order.

Scenarios: apps (12 apps and, fifth, a line of four fields), clean (the 12 apps), nine (nine
lines), short (icon.data one byte short), badnames (apps named to leave the folder), missing
(404), cut (info.data cut short), silent (requests read, never answered), stall (info.data
begins, then nothing).
"""
import argparse
import http.server
import os
import socketserver
import struct
import sys
import threading
import urllib.parse
import zlib

SEP = "/&%"

APPS = [
    (1, "My Files", "com.wyq.android.app.myfiles", "com.wyq.android.app.myfiles.MainActivity"),
    (1, "Musik \u266a", "com.wyq.android.app.music", "com.wyq.android.app.music.MusicBrowserActivity"),
    (1, "Gallery", "com.wyq.android.gallery3d", "com.wyq.android.gallery3d.GalleryActivity"),
    (2, "Clock", "com.wyq.android.app.clockpackage", "com.wyq.android.app.clockpackage.ClockActivity"),
] + [(3, "App %d" % n, "com.example.app%d" % n, "com.example.app%d.MainActivity" % n) for n in range(1, 9)]

BAD_NAMES = [
    (3, "Up", "../x", "x.Main"),
    (3, "Escape", "com.example.ok", "a/../../evil"),
    (3, "Hidden", ".hidden", "com.example.Hidden"),
]


def png(seed, side):
    """A valid PNG picture of side x side pixels whose bytes depend on the seed."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + bytes(((seed * 31 + x * 7 + y * 13) & 0xFF) for x in range(side * 3))
                    for y in range(side))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def icon_name(package, activity):
    suffix = activity.rsplit(".", 1)[-1]
    name = "%s.%s.jpg" % (package, suffix)
    plain = all(c.isascii() and (c.isalnum() or c in "._$-") for c in package + suffix)
    return name if plain and package and suffix and not package.startswith(".") else None


def build(scenario):
    apps = list(APPS)
    if scenario == "badnames":
        apps = apps[:9] + BAD_NAMES
    lines, icons, named = [], b"", {}
    for i, (kind, label, package, activity) in enumerate(apps):
        picture = png(i + 1, 8 + i)
        lines.append(SEP.join([str(kind), label, package, activity, str(len(picture))]))
        icons += picture
        name = icon_name(package, activity)
        if name:
            named[name] = picture
    if scenario == "apps":
        lines.insert(4, SEP.join(["1", "Broken", "com.example.broken", "com.example.broken.Main"]))
    if scenario == "nine":
        lines = lines[:9]
    if scenario == "short":
        icons = icons[:-1]
    return ("\n".join(lines) + "\n").encode("utf-8"), icons, named


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self, text):
        with self.server.lock:
            with open(os.path.join(self.server.dir, "requests.log"), "a") as log:
                log.write(text + "\n")

    def hold(self):
        try:
            while self.connection.recv(1024):
                pass
        except OSError:
            pass

    def do_GET(self):
        self.note(self.requestline)
        scenario = self.server.scenario
        if scenario == "silent":
            self.hold()
            return
        name = urllib.parse.urlsplit(self.path).path.rsplit("/", 1)[-1]
        body = {"info.data": self.server.info, "icon.data": self.server.icons}.get(name)
        if body is None or scenario == "missing":
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if scenario == "cut" and name == "info.data":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            return
        if scenario == "stall" and name == "info.data":
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.note("STALLED")
            self.hold()
            return
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--port", type=int, default=6007)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--scenario", default="apps")
    args = parser.parse_args()
    try:
        server = Server((args.host, args.port), Handler)
    except OSError as e:
        print("TAKEN %s" % e, flush=True)
        return 1
    server.dir, server.scenario, server.lock = args.dir, args.scenario, threading.Lock()
    server.info, server.icons, named = build(args.scenario)
    os.makedirs(os.path.join(args.dir, "icons"), exist_ok=True)
    for name, picture in named.items():
        with open(os.path.join(args.dir, "icons", name), "wb") as f:
            f.write(picture)
    print("READY", flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
