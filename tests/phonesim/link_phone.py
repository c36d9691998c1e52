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

Secured (--key <hex> --identity <text>): the phone runs the key exchange of tavex_peer.py on the
event channel, in the server role when it listens and the client role when it connects (it
sends the first hello then). Type 90 carries a step byte (0 Server Hello, 1 Client Hello, 2 Server
Ack, 3 Client Ack) and the message; type 91 one record whose plaintext is a whole packet. Every
packet on the wire is printed first as "WIRE <channel> <type>"; a record's packet is then handled
and printed like a plain one. It prints "SECURED" when the exchange has finished, "KEYFAIL <error
type>" when a step fails and "RECORDFAIL <error type>" for a record that does not open. More
commands:
  seal <event|file> <hex>          the packet inside a record
  flip <event|file> <hex>          the same with one bit of the ciphertext changed
  nest <event|file> <hex>          a record whose packet is the record of this packet
and "file" sends its packets inside records.
"""
import argparse
import hashlib
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tavex_peer  # noqa: E402

CONFIRM_CONNECTED = 4
KEY_EXCHANGE = 90
RECORD = 91

# Reentrant: a command holds it from its send to its DONE line (see main).
out_lock = threading.RLock()


def say(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def packet(version, ptype, payload=b""):
    total = 4 + len(payload)
    return bytes([version, ptype, total >> 8, total & 0xFF]) + payload


class Security:
    """The exchange and the keys both channels share."""

    def __init__(self, args, role):
        self.args = args
        self.peer = tavex_peer.Peer(role, bytes.fromhex(args.key), args.identity.encode())
        self.lock = threading.Lock()
        self.secured = False

    def step(self, number, msg):
        return packet(self.args.version, KEY_EXCHANGE, bytes([number]) + msg)

    def first_hello(self):
        return self.step(0, self.peer.server_hello())

    def receive(self, payload):
        """The answer to one type-90 payload, or None."""
        number, msg = payload[0], payload[1:]
        with self.lock:
            try:
                if self.peer.role == "server" and number == 0:
                    self.peer.parse_server_hello(msg)
                    return self.step(1, self.peer.client_hello())
                if self.peer.role == "server" and number == 2:
                    self.peer.parse_server_ack(msg)
                    self.secured = True
                    say("SECURED")
                    return self.step(3, self.peer.client_ack())
                if self.peer.role == "client" and number == 1:
                    self.peer.parse_client_hello(msg)
                    return self.step(2, self.peer.server_ack())
                if self.peer.role == "client" and number == 3:
                    self.peer.parse_client_ack(msg)
                    self.secured = True
                    say("SECURED")
                    return None
                say("KEYFAIL step %d" % number)
            except tavex_peer.Failed as failure:
                say("KEYFAIL %d" % failure.error_type)
        return None

    def seal(self, inner, flip=False):
        record = bytearray(self.peer.seal(inner))
        if flip:
            record[11 + 3] ^= 0x04
        return packet(self.args.version, RECORD, bytes(record))

    def open(self, record):
        try:
            return self.peer.open(record)
        except tavex_peer.Failed as failure:
            say("RECORDFAIL %d" % failure.error_type)
        except ValueError:
            say("RECORDFAIL padding")
        return None


class Channel:
    def __init__(self, name, args, security=None):
        self.name = name
        self.args = args
        self.security = security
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
                if self.security:
                    say("WIRE %s %d" % (self.name, one[1]))
                    if one[1] == KEY_EXCHANGE and self.name == "event":
                        answer = self.security.receive(one[4:])
                        if answer:
                            self.send(answer)
                        continue
                    if one[1] == RECORD:
                        inner = self.security.open(one[4:])
                        if inner is None:
                            continue
                        one = inner
                if one[1] == 41:
                    digest.update(one[4:])
                    count += len(one) - 4
                    say("DATA %d" % (len(one) - 4))
                    continue
                say("%s %s" % (self.name.upper(), one.hex()))
                if one[1] == 42:
                    say("RECEIVED %d %s" % (count, digest.hexdigest()))
                    digest, count = hashlib.sha256(), 0
                if (one[1] == CONFIRM_CONNECTED and self.name == "event" and not self.args.no_confirm and
                        not self.security):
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
    wrap = channel.security.seal if channel.security else (lambda p: p)
    with open(path, "rb") as f:
        data = f.read()
    size = len(data)
    name_bytes = name.encode()
    if version >= 2:
        start = size.to_bytes(8, "big") + bytes(8) + name_bytes
    else:
        start = size.to_bytes(8, "big") + name_bytes + bytes(8)
    channel.send(wrap(packet(version, 40, start)))
    body = data[:size - short] if short else data
    for i in range(0, len(body), chunk):
        channel.send(wrap(packet(version, 41, body[i:i + chunk])))
        if pace_us:
            time.sleep(pace_us / 1000000.0)
    channel.send(wrap(packet(version, 42, name_bytes)))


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
    parser.add_argument("--key", help="hex: a secured link with this password")
    parser.add_argument("--identity", help="the user identity of the key exchange")
    args = parser.parse_args()

    security = None
    if args.key:
        security = Security(args, "client" if args.connect_event else "server")
    channels = {"event": Channel("event", args, security), "file": Channel("file", args, security)}
    if args.connect_event:
        for name, port in (("event", args.connect_event), ("file", args.connect_file)):
            if port:
                conn = connect(port)
                conn.settimeout(None)
                threading.Thread(target=channels[name].attach, args=(conn,), daemon=True).start()
        if security:
            channels["event"].send(security.first_hello())
        say("CONNECTED")
    else:
        listeners = {name: listen() for name in channels}
        say("PORTS %d %d" % (listeners["event"].getsockname()[1], listeners["file"].getsockname()[1]))
        for name, channel in channels.items():
            threading.Thread(target=channel.serve, args=(listeners[name],), daemon=True).start()

    def send_then_done(name, data):
        # The PC's answer may come back before this command's DONE is printed; holding the
        # output meanwhile keeps every answer after the DONE of the command that caused it.
        channel = channels[name]
        channel.ready.wait(30)
        with out_lock:
            channel.send(data)
            say("DONE %s" % words[0])

    quick = {
        "send": lambda: bytes.fromhex(words[2]),
        "seal": lambda: security.seal(bytes.fromhex(words[2])),
        "flip": lambda: security.seal(bytes.fromhex(words[2]), True),
        "nest": lambda: security.seal(security.seal(bytes.fromhex(words[2]))),
        "confirm": lambda: packet(args.version, CONFIRM_CONNECTED, b"\x00"),
    }
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] in quick:
                send_then_done(words[1], quick[words[0]]())
                continue
            if words[0] == "pieces":
                channels[words[1]].pieces(int(words[2]), bytes.fromhex(words[3]))
            elif words[0] == "file":
                send_file(channels["file"], args.version, words[1], words[2], int(words[3]),
                          int(words[4]) if len(words) > 4 else 0, int(words[5]) if len(words) > 5 else 0)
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
