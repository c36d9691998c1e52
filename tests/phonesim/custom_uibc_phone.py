#!/usr/bin/python3
# The phone's end of the raw-stream mode's input channel, written from its layout:
#   packet:  4-byte big-endian payload length, 4-byte big-endian request number, payload;
#   payload: a JSON text in UTF-8 followed by one 0 byte, which the length counts.
# It listens on --address (port 0: the system's choice), prints "PORT <n>", accepts one
# connection and prints one line per packet:
#   "packet NUMBER LENGTH zero|nozero TEXT"   (TEXT: the payload before its last byte)
# and "eof" when the PC closes the connection.
import argparse
import socket
import struct
import sys

sys.dont_write_bytecode = True  # the peer's reader is imported from the source tree, which stays clean
from link_socket_peer import Eof, read_exactly  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.address, args.port))
    server.listen(1)
    server.settimeout(30.0)
    print("PORT %d" % server.getsockname()[1], flush=True)
    try:
        conn, _ = server.accept()
    except socket.timeout:
        print("timeout", flush=True)
        return
    conn.settimeout(30.0)
    while True:
        try:
            length, number = struct.unpack(">II", read_exactly(conn, 8))
            payload = read_exactly(conn, length)
        except Eof:
            print("eof", flush=True)
            return
        zero = "zero" if payload.endswith(b"\0") else "nozero"
        text = payload[:-1].decode("utf-8", "replace")
        print("packet %d %d %s %s" % (number, length, zero, text), flush=True)


if __name__ == "__main__":
    sys.exit(main())
