#!/usr/bin/python3
"""A node of the peer-to-peer SDK in secure mode, for the tests: it exchanges keys with one
peer and sends and reads protected data, over a PULL socket of its own (127.0.0.1, a port of
the system's choosing) and a PUSH socket to the peer's PULL port.

    secure_node.py --name NAME --secret HEX --peer-port PORT [--secure-channel NAME ...]

It prints "PORT <n>" once bound, then one line per event:
    KEYS <origin>                          the peer's SECURE_KEY was taken
    DATA <origin> <channel> <type> <hex>   a message on a channel, opened
    DROPPED <origin> <why>                 a message it refused
and reads commands on standard input:
    pubkey <peer>                          SECURE_PUBLIC_KEY to the peer
    data <peer> <channel> <type> <text>    a protected channel message
    direct <peer> <channel> <type> <text>  a protected direct message
    shortkey <peer>                        a tagged SECURE_KEY with three fields
    quit
"""
import argparse

import zmq

import lattix_wire as w
from lines import StdinLines


class Node:
    def __init__(self, name, secret, secure_channels, push):
        self.name = name
        self.secret = secret
        self.secure = set(secure_channels)
        self.push = push
        self.rsa = w.make_rsa()
        self.public_hex = w.public_der(self.rsa).hex().encode()
        self.channel_key = w.SealKey()
        self.peers = {}  # name (bytes) -> dict(public, channel, direct, own, own_sent)

    def peer(self, name):
        return self.peers.setdefault(name, {"public": None, "channel": None, "direct": None,
                                            "own": w.SealKey(), "own_sent": False})

    def send(self, frames):
        self.push.send_multipart(frames)

    def tagged(self, target, command, fields):
        tag = w.exchange_tag(self.secret, command, self.name, target, fields)
        return w.internal(self.name, target, command, fields + [tag])

    def send_public_key(self, target):
        self.send(self.tagged(target, b"SECURE_PUBLIC_KEY", [self.public_hex]))

    def send_secure_key(self, target):
        p = self.peer(target)
        key = w.load_public(bytes.fromhex(p["public"].decode()))
        wrapped_channel = key.encrypt(self.channel_key.raw, w.oaep()).hex().encode()
        wrapped_own = key.encrypt(p["own"].raw, w.oaep()).hex().encode()
        self.send(self.tagged(target, b"SECURE_KEY", [self.public_hex, p["public"], wrapped_channel, wrapped_own]))
        p["own_sent"] = True

    def send_data(self, target, channel, kind, text, direct):
        route = b"@" + target if direct else b""
        marker = w.MARKER_DIRECT if direct else w.MARKER_CHANNEL
        key = self.peer(target)["own"] if direct else self.channel_key
        body = [b"DATA", kind, text]
        sealed = [key.seal(w.frame_aad(route, channel, marker, self.name, i, len(body)), f)
                  for i, f in enumerate(body)]
        self.send(([route] if direct else []) + [channel, marker, self.name] + sealed)

    def receive(self, frames):
        direct = frames[0].startswith(b"@")
        route = frames[0] if direct else b""
        rest = frames[1:] if direct else frames
        channel = rest[0]
        marker = w.MARKER_DIRECT if direct else w.MARKER_CHANNEL
        sealed = len(rest) > 1 and rest[1] == marker
        if len(rest) > 1 and rest[1] in (marker, w.PURE):
            rest = [rest[0]] + rest[2:]
        origin = rest[1] if len(rest) > 1 else b""
        if sealed:
            p = self.peers.get(origin)
            key = p and (p["direct"] if direct else p["channel"])
            opened = key.open_all(route, channel, marker, origin, rest[2:]) if key else None
            if opened is None:
                return self.report("DROPPED", origin, "sealed frames that do not open")
            rest = rest[:2] + opened
        elif channel in self.secure and not (len(rest) > 3 and rest[3].startswith(w.CONTENT_TYPE)):
            return self.report("DROPPED", origin, "clear data on a secure channel")
        kind = rest[2] if len(rest) > 2 else b""
        if kind == b"DATA" and len(rest) > 3 and rest[3].startswith(w.CONTENT_TYPE):
            return self.internal(origin, rest[4], rest[5:])
        if kind == b"DATA" and len(rest) > 4:
            return self.report("DATA", origin, channel.decode(), rest[3].decode(), rest[4].hex())
        self.report("DROPPED", origin, "unknown message")

    def internal(self, origin, command, fields):
        if len(fields) < 2 or w.exchange_tag(self.secret, command, origin, self.name, fields[:-1]) != fields[-1]:
            return self.report("DROPPED", origin, "exchange tag")
        fields = fields[:-1]
        p = self.peer(origin)
        if command == b"SECURE_PUBLIC_KEY" and len(fields) == 1:
            p["public"] = fields[0]
            return self.send_secure_key(origin)
        if command == b"SECURE_KEY" and len(fields) == 4:
            if fields[1] != self.public_hex:
                return self.report("DROPPED", origin, "wrapped for another key")
            p["public"] = fields[0]
            p["channel"] = w.OpenKey(self.rsa.decrypt(bytes.fromhex(fields[2].decode()), w.oaep()))
            p["direct"] = w.OpenKey(self.rsa.decrypt(bytes.fromhex(fields[3].decode()), w.oaep()))
            self.report("KEYS", origin)
            if not p["own_sent"]:
                self.send_secure_key(origin)
            return
        self.report("DROPPED", origin, "malformed " + command.decode())

    def report(self, *words):
        print(" ".join(x.decode() if isinstance(x, bytes) else str(x) for x in words), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--secret", required=True)
    parser.add_argument("--peer-port", type=int, required=True)
    parser.add_argument("--secure-channel", action="append", default=[])
    args = parser.parse_args()

    context = zmq.Context()
    pull = context.socket(zmq.PULL)
    port = pull.bind_to_random_port("tcp://127.0.0.1")
    push = context.socket(zmq.PUSH)
    push.setsockopt(zmq.LINGER, 1000)
    push.connect("tcp://127.0.0.1:%d" % args.peer_port)
    node = Node(args.name.encode(), bytes.fromhex(args.secret), [c.encode() for c in args.secure_channel], push)
    print("PORT %d" % port, flush=True)

    stdin = StdinLines()
    poller = zmq.Poller()
    poller.register(pull, zmq.POLLIN)
    poller.register(0, zmq.POLLIN)
    while True:
        for socket, _ in poller.poll(30000):
            if socket is pull:
                node.receive(pull.recv_multipart())
                continue
            for line in stdin.read():
                words = line.split()
                if not words:
                    continue
                if words[0] == "quit":
                    return
                target = words[1].encode()
                if words[0] == "pubkey":
                    node.send_public_key(target)
                elif words[0] in ("data", "direct"):
                    node.send_data(target, words[2].encode(), words[3].encode(), words[4].encode(),
                                   words[0] == "direct")
                elif words[0] == "shortkey":
                    node.send(node.tagged(target, b"SECURE_KEY", [node.public_hex, b"00", b"00"]))
            if stdin.ended:
                return

if __name__ == "__main__":
    main()
