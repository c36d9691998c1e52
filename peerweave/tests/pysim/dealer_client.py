#!/usr/bin/python3
"""A DEALER socket that sends hand-made requests to a transfer thread's ROUTER socket.

    dealer_client.py --port PORT [--source ADDRESS]

Connects to 127.0.0.1:PORT (from the source address when given), prints "READY", then for each
command line "send HEX HEX ..." sends those frames and prints "REPLY HEX HEX ..." for the answer,
or "NOREPLY" when none comes within 3 s. "quit" ends it.
"""
import argparse

import zmq

from lines import StdinLines


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--source", default="")
    args = parser.parse_args()
    context = zmq.Context()
    dealer = context.socket(zmq.DEALER)
    dealer.setsockopt(zmq.LINGER, 0)
    source = args.source + ":0;" if args.source else ""
    dealer.connect("tcp://%s127.0.0.1:%d" % (source, args.port))
    print("READY", flush=True)
    stdin = StdinLines()
    while not stdin.ended:
        for line in stdin.read():
            words = line.split()
            if not words:
                continue
            if words[0] == "quit":
                return
            if words[0] == "send":
                dealer.send_multipart([bytes.fromhex(w) if w != "-" else b"" for w in words[1:]])
                if dealer.poll(3000):
                    print("REPLY " + " ".join(f.hex() or "-" for f in dealer.recv_multipart()), flush=True)
                else:
                    print("NOREPLY", flush=True)


if __name__ == "__main__":
    main()
