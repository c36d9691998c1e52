#!/usr/bin/python3
"""The simulated phone's side of the keyboard-and-mouse link, written from the link's byte
layout with the standard library only, never the PC's code.

Every packet on the link has a 4-byte header: the sender's protocol version, the packet type and
the total length including the header (16-bit big-endian); numbers inside payloads are
big-endian. The event channel and the file channel are two TCP connections.

By default the phone listens on 127.0.0.1 (the PC connects as client) and prints
"PORTS <event> <file>"; with --connect-event/--connect-file it connects to a PC that listens.
For every connection it prints "ACCEPT <channel>" (with the text of --adb-log, if given, so a
test can tell that the port forward ran before), for every whole packet "<CHANNEL> <hex>", and
"CLOSED <channel>" when the PC closes. It answers the PC's CONFIRM_CONNECTED (type 4) with its
own (version --version) unless --no-confirm, and HEARTBEAT is the test's to send.

Commands on standard input, one a line:
  send <event|file> <hex>          one packet as it is
  pieces <event|file> <n> <hex>    the bytes in pieces of n, 20 ms apart (split reads)
  confirm <event|file>             a CONFIRM_CONNECTED of this phone's version
  file <path> <name> <chunk> [short] [pace_us]
                                   sends the file on the file channel as a start (size, from
                                   version 2 the offset 0, the name), data packets of chunk
                                   bytes and an end; short leaves that many bytes out, pace_us
                                   waits between data packets

File data the PC sends (type 41) are printed as "DATA <length>", and each end as
"RECEIVED <bytes> <sha256 of the data>" after the "FILE <hex>" of the end packet.
  close <event|file>
  quit
"""
import argparse
import hashlib
import socket
import sys
import threading
import time

CONFIRM_CONNECTED = 4

out_lock = threading.Lock()


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def packet(version, ptype, payload=b""):
    total = 4 + len(payload)
    return bytes([version, ptype, total >> 8, total & 0xFF]) + payload


class Channel:
    def __init__(self, name, args):
        self.name = name
        self.args = args
        self.sock = None
        self.ready = threading.Event()
        self.lock = threading.Lock()

    def serve(self, listener):
        conn, _ = listener.accept()
        self.attach(conn)

    def attach(self, conn):
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.sock = conn
        adb = ""
        if self.args.adb_log:
            try:
                with open(self.args.adb_log) as f:
                    adb = f.read().strip().replace("\n", "|")
            except OSError:
                adb = "none"
        say("ACCEPT %s adb=%s" % (self.name, adb))
        self.ready.set()
        self.read_loop()

    def read_loop(self):
        pending = b""
        digest, count = hashlib.sha256(), 0
        while True:
            try:
                data = self.sock.recv(65536)
            except OSError:
                data = b""
            if not data:
                say("CLOSED %s" % self.name)
                return
            pending += data
            while len(pending) >= 4:
                total = (pending[2] << 8) | pending[3]
                if total < 4 or len(pending) < total:
                    break
                one, pending = pending[:total], pending[total:]
                if one[1] == 41:
                    digest.update(one[4:])
                    count += len(one) - 4
                    say("DATA %d" % (len(one) - 4))
                    continue
                say("%s %s" % (self.name.upper(), one.hex()))
                if one[1] == 42:
                    say("RECEIVED %d %s" % (count, digest.hexdigest()))
                    digest, count = hashlib.sha256(), 0
                if one[1] == CONFIRM_CONNECTED and self.name == "event" and not self.args.no_confirm:
                    self.send(packet(self.args.version, CONFIRM_CONNECTED, b"\x00"))

    def send(self, data):
        self.ready.wait(30)
        with self.lock:
            self.sock.sendall(data)

    def pieces(self, size, data):
        self.ready.wait(30)
        with self.lock:
            for i in range(0, len(data), size):
                self.sock.sendall(data[i:i + size])
                time.sleep(0.02)

    def close(self):
        if self.sock:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()


def send_file(channel, version, path, name, chunk, short, pace_us):
    with open(path, "rb") as f:
        data = f.read()
    size = len(data)
    name_bytes = name.encode()
    if version >= 2:
        start = size.to_bytes(8, "big") + bytes(8) + name_bytes
    else:
        start = size.to_bytes(8, "big") + name_bytes + bytes(8)
    channel.send(packet(version, 40, start))
    body = data[:size - short] if short else data
    for i in range(0, len(body), chunk):
        channel.send(packet(version, 41, body[i:i + chunk]))
        if pace_us:
            time.sleep(pace_us / 1000000.0)
    channel.send(packet(version, 42, name_bytes))


def listen():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(4)
    return s


def connect(port):
    for _ in range(200):
        try:
            return socket.create_connection(("127.0.0.1", port), timeout=5)
        except OSError:
            time.sleep(0.05)
    raise SystemExit("cannot reach the PC on port %d" % port)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=int, default=3)
    parser.add_argument("--no-confirm", action="store_true")
    parser.add_argument("--adb-log")
    parser.add_argument("--connect-event", type=int)
    parser.add_argument("--connect-file", type=int)
    args = parser.parse_args()

    channels = {"event": Channel("event", args), "file": Channel("file", args)}
    if args.connect_event:
        for name, port in (("event", args.connect_event), ("file", args.connect_file)):
            if port:
                conn = connect(port)
                conn.settimeout(None)
                threading.Thread(target=channels[name].attach, args=(conn,), daemon=True).start()
        say("CONNECTED")
    else:
        listeners = {name: listen() for name in channels}
        say("PORTS %d %d" % (listeners["event"].getsockname()[1], listeners["file"].getsockname()[1]))
        for name, channel in channels.items():
            threading.Thread(target=channel.serve, args=(listeners[name],), daemon=True).start()

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "send":
                channels[words[1]].send(bytes.fromhex(words[2]))
            elif words[0] == "pieces":
                channels[words[1]].pieces(int(words[2]), bytes.fromhex(words[3]))
            elif words[0] == "file":
                send_file(channels["file"], args.version, words[1], words[2], int(words[3]),
                          int(words[4]) if len(words) > 4 else 0, int(words[5]) if len(words) > 5 else 0)
            elif words[0] == "confirm":
                channels[words[1]].send(packet(args.version, CONFIRM_CONNECTED, b"\x00"))
            elif words[0] == "close":
                channels[words[1]].close()
            elif words[0] == "quit":
                break
            say("DONE %s" % words[0])
        except (OSError, KeyError, ValueError, IndexError) as error:
            say("FAILED %s %s" % (words[0], error))
    for channel in channels.values():
        channel.close()


if __name__ == "__main__":
    main()
