#!/usr/bin/python3
"""Reads one message on a SUB socket and prints its frames, one hex line each.

    read_frames.py [--prefix TEXT]

Binds the SUB socket to 127.0.0.1 (a port of the system's choosing), subscribes to the
prefix (all messages without one), prints "PORT <n>", then "FRAME <hex>" for every frame of
the first message that arrives and "END"; it gives up after 20 s.
"""
import argparse

import zmq


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--prefix", default="")
    args = parser.parse_args()
    context = zmq.Context()
    sub = context.socket(zmq.SUB)
    sub.setsockopt(zmq.SUBSCRIBE, args.prefix.encode())
    port = sub.bind_to_random_port("tcp://127.0.0.1")
    print("PORT %d" % port, flush=True)
    if sub.poll(20000):
        for frame in sub.recv_multipart():
            print("FRAME " + frame.hex(), flush=True)
    print("END", flush=True)


if __name__ == "__main__":
    main()
