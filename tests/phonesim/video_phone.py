#!/usr/bin/python3
# The phone's end of the raw screen stream's video socket, written from its byte layout: each
# packet is an 8-byte header and a payload; header bytes 0 to 3 are the kind word (all zero
# for request data, the video itself; anything else for response data), bytes 4 to 7 the
# payload length, little-endian. The phone listens; the PC connects and only receives.
# It takes one command a line on standard input and answers on standard output, one line each.
#
#   listen                    -> "port N"             (a server on 127.0.0.1)
#   accept                    -> "accepted ADDRESS" | "timeout"
#   frame KIND HEX            send one packet with the kind word KIND (8 hex digits)
#   raw HEX                   send bytes as they are
#   stream PATH FPS           send the raw H.264 file PATH as request packets of varying size,
#                             FPS pictures a second -> "sent PACKETS BYTES"
#   streamcut PATH FPS        the same up to a picture that no earlier one follows on screen
#                             (an I or P picture near the middle), then a packet header that
#                             announces more than comes, and close -> "cut PICTURES" (the
#                             pictures that went whole)
#   serve N [HEX]             accept up to N connections one after another; send HEX on each
#                             at once and wait until the PC closes it
#                             -> "served ACCEPTED closed CLOSED"
#   pending                   -> "pending N"          (connections made and not yet accepted)
#   waitclose                 -> "closed" | "open"    (the PC ended the connection)
#   close                     close the connection (the listener stays)
#   quit
# A command that times out answers "timeout".
import socket
import struct
import sys
import time

TIMEOUT = 10.0
# Packet payload sizes, in turn: around and above the PC's 4096-byte read buffer, tiny ones,
# and large ones.
PIECES = [5000, 1, 700, 4096, 17000, 4097, 2048, 65536, 13, 9000]


def packet(kind, payload):
    return struct.pack("<4sI", kind, len(payload)) + payload


def read_ue(data, bit):
    # One unsigned Exp-Golomb number from bit position bit; (value, next bit).
    zeros = 0
    while not (data[bit >> 3] >> (7 - (bit & 7))) & 1:
        zeros += 1
        bit += 1
    bit += 1
    value = 0
    for _ in range(zeros):
        value = value << 1 | (data[bit >> 3] >> (7 - (bit & 7))) & 1
        bit += 1
    return (1 << zeros) - 1 + value, bit


def pictures(data):
    # (offset of the start code, slice type modulo 5) of every slice whose first macroblock
    # is 0: 0 P, 1 B, 2 I.
    found = []
    at = data.find(b"\x00\x00\x01")
    while at >= 0 and at + 8 < len(data):
        nal = data[at + 3] & 0x1F
        if nal in (1, 5):
            first_mb, bit = read_ue(data[at + 4:at + 12], 0)
            if first_mb == 0:
                slice_type, _ = read_ue(data[at + 4:at + 12], bit)
                start = at - 1 if at > 0 and data[at - 1] == 0 else at
                found.append((start, slice_type % 5))
        at = data.find(b"\x00\x00\x01", at + 3)
    return found


def send_stream(conn, data, fps):
    # Paced as a phone sends its screen: a piece that begins a picture waits for its turn.
    starts = [offset for offset, _ in pictures(data)]
    began = time.monotonic()
    sent_pictures = 0
    packets = 0
    at = 0
    k = 0
    while at < len(data):
        size = min(PIECES[k % len(PIECES)], len(data) - at)
        k += 1
        in_piece = sum(1 for s in starts if at <= s < at + size)
        if in_piece and sent_pictures:
            delay = began + sent_pictures / fps - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        sent_pictures += in_piece
        conn.sendall(packet(b"\x00\x00\x00\x00", data[at:at + size]))
        packets += 1
        at += size
    return packets


def main():
    listener = None
    conn = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command, args = words[0], words[1:]
        try:
            if command == "listen":
                listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind(("127.0.0.1", 0))
                listener.listen(8)
                answer = "port %d" % listener.getsockname()[1]
            elif command == "accept":
                listener.settimeout(TIMEOUT)
                conn, peer = listener.accept()
                conn.settimeout(TIMEOUT)
                answer = "accepted " + peer[0]
            elif command == "frame":
                payload = bytes.fromhex(args[1]) if len(args) > 1 else b""
                conn.sendall(packet(bytes.fromhex(args[0]), payload))
                answer = "sent"
            elif command == "raw":
                conn.sendall(bytes.fromhex(args[0]))
                answer = "sent"
            elif command == "stream":
                with open(args[0], "rb") as f:
                    data = f.read()
                conn.settimeout(120.0)
                answer = "sent %d %d" % (send_stream(conn, data, float(args[1])), len(data))
            elif command == "streamcut":
                with open(args[0], "rb") as f:
                    data = f.read()
                found = pictures(data)
                cuts = [i for i, (_, kind) in enumerate(found) if kind != 1 and i > 0]
                cut = min(cuts, key=lambda i: abs(i - len(found) // 2))
                conn.settimeout(120.0)
                send_stream(conn, data[:found[cut][0]], float(args[1]))
                rest = data[found[cut][0]:found[cut][0] + 100]
                conn.sendall(struct.pack("<4sI", b"\x00\x00\x00\x00", 4096) + rest)
                conn.close()
                conn = None
                answer = "cut %d" % cut
            elif command == "serve":
                count = int(args[0])
                data = bytes.fromhex(args[1]) if len(args) > 1 else b""
                listener.settimeout(TIMEOUT)
                accepted = closed = 0
                for _ in range(count):
                    try:
                        c, _ = listener.accept()
                    except socket.timeout:
                        break
                    accepted += 1
                    c.settimeout(TIMEOUT)
                    try:
                        if data:
                            c.sendall(data)
                        while c.recv(4096):
                            pass
                        closed += 1
                    except ConnectionResetError:
                        closed += 1
                    except socket.timeout:
                        pass
                    c.close()
                answer = "served %d closed %d" % (accepted, closed)
            elif command == "pending":
                listener.settimeout(0.0)
                waiting = 0
                try:
                    while True:
                        listener.accept()[0].close()
                        waiting += 1
                except (BlockingIOError, socket.timeout):
                    pass
                answer = "pending %d" % waiting
            elif command == "waitclose":
                try:
                    answer = "open" if conn.recv(1) else "closed"
                except ConnectionResetError:
                    answer = "closed"
            elif command == "close":
                conn.close()
                conn = None
                answer = "done"
            elif command == "quit":
                break
            else:
                answer = "unknown " + command
        except socket.timeout:
            answer = "timeout"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
