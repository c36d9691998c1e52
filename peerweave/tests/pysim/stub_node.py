#!/usr/bin/python3
"""A hand-made node for the discovery tests: it sends beacons and raw datagrams to a core's
UDP port on 127.0.0.1, serves an XPUB socket (so it sees what the core's SUB subscribes to)
and a PULL socket (so it sees what the core pushes to it), and pushes messages of its own.

    stub_node.py --name NAME --udp-port PORT

Prints "PORTS <pub> <pull>" once bound, then
    SUB <hex>                   a subscription frame that arrived on the XPUB socket
    MSG <hex> <hex> ...         a message that arrived on the PULL socket, frame by frame
Commands on standard input:
    beacon CHECKSUM CHANNEL,CHANNEL [NAME] [TIMESTAMP]   a beacon of this node (or of NAME)
    raw HEX                                              any datagram
    connect PORT [SOURCE]        PUSH to 127.0.0.1:PORT, from the SOURCE address when given
    data CHANNEL TYPE TEXT       a DATA message on the channel, pushed
    halt TIMESTAMP               a HALT, pushed
    quit
"""
import argparse
import socket
import struct
import time

import zmq

from lines import StdinLines

CONTENT_TYPE = b"application/lattix-internal"


def table(channels):
    entries = b"".join(struct.pack(">H", len(c) | 0x8000) + c for c in channels)
    return b"F" + bytes([len(channels) % 256]) + entries


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--udp-port", type=int, required=True)
    args = parser.parse_args()
    name = args.name.encode()

    context = zmq.Context()
    xpub = context.socket(zmq.XPUB)
    pub_port = xpub.bind_to_random_port("tcp://127.0.0.1")
    pull = context.socket(zmq.PULL)
    pull_port = pull.bind_to_random_port("tcp://127.0.0.1")
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    state = {"push": None, "sequence": 0}
    print("PORTS %d %d" % (pub_port, pull_port), flush=True)

    def internal(command, *fields):
        state["sequence"] += 1
        return [b"Lattix", name, b"DATA", CONTENT_TYPE + b"%5d" % state["sequence"], command] + list(fields)

    def command(words):
        if words[0] == "beacon":
            who = words[3].encode() if len(words) > 3 else name
            stamp = words[4] if len(words) > 4 else str(int(time.time() * 1000))
            channels = [c.encode() for c in words[2].split(",") if c]
            text = b"02 %s %05d %s %05d S0 T%s " % (who, pub_port, words[1].encode(), pull_port, stamp.encode())
            udp.sendto(text + table(channels), ("127.0.0.1", args.udp_port))
        elif words[0] == "raw":
            udp.sendto(bytes.fromhex(words[1]), ("127.0.0.1", args.udp_port))
        elif words[0] == "connect":
            push = context.socket(zmq.PUSH)
            push.setsockopt(zmq.LINGER, 1000)
            source = words[2] + ":0;" if len(words) > 2 else ""
            push.connect("tcp://%s127.0.0.1:%s" % (source, words[1]))
            state["push"] = push
        elif words[0] == "data":
            state["push"].send_multipart([words[1].encode(), name, b"DATA", words[2].encode(), words[3].encode()])
        elif words[0] == "halt":
            state["push"].send_multipart(internal(b"HALT", words[1].encode()))

    stdin = StdinLines()
    poller = zmq.Poller()
    poller.register(xpub, zmq.POLLIN)
    poller.register(pull, zmq.POLLIN)
    poller.register(0, zmq.POLLIN)
    while True:
        for sock, _ in poller.poll(60000):
            if sock is xpub:
                print("SUB " + xpub.recv().hex(), flush=True)
            elif sock is pull:
                print("MSG " + " ".join(f.hex() for f in pull.recv_multipart()), flush=True)
            else:
                for line in stdin.read():
                    words = line.split()
                    if words and words[0] == "quit":
                        return
                    if words:
                        command(words)
                if stdin.ended:
                    return


if __name__ == "__main__":
    main()
