#!/usr/bin/python3
# The phone's end of the PC's framed link channels, written from their byte layouts:
#   main control channel: 4-byte big-endian payload length, 4-byte big-endian request id,
#                         payload;
#   UIBC generic input:   2 bytes 0, 2-byte big-endian total length, input type, 2-byte
#                         big-endian describe length, then the type's fields;
#   inter-device command: 2-byte big-endian payload length, payload.
# It takes one command a line on standard input and answers on standard output, one line each.
#
#   listen [ADDRESS]          -> "port N"          (a server on ADDRESS, default 127.0.0.1)
#   connect ADDRESS PORT      -> "connected" | "refused"
#   accept                    -> "accepted ADDRESS" | "timeout"
#   main ID HEX               send one main-channel packet (HEX: the payload)
#   idc HEX                   send one inter-device frame
#   raw HEX [PIECE]           send bytes, PIECE bytes at a time with a pause between pieces
#   readmain                  -> "main ID HEX"
#   readuibc                  -> "uibc TYPE ..." fields, then " raw HEX" of the whole packet
#   readidc                   -> "idc HEX"
#   readraw N                 -> "raw HEX"
#   waitclose                 -> "closed" | "open"   (the PC ended the connection)
#   close                     close the connection (the listener stays)
#   quit
# A read that times out answers "timeout"; the PC closing answers "eof".
import socket
import struct
import sys
import time

TIMEOUT = 10.0


class Eof(Exception):
    pass


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise Eof()
        data += chunk
    return data


def read_uibc(conn):
    head = read_exactly(conn, 4)
    total = struct.unpack(">H", head[2:4])[0]
    rest = read_exactly(conn, total - 4)
    packet = head + rest
    kind = packet[4]
    describe = struct.unpack(">H", packet[5:7])[0]
    fields = ["uibc", str(kind), "describe", str(describe)]
    if kind in (0, 1, 2):
        count = packet[7]
        fields += ["pointers", str(count)]
        for k in range(count):
            pid, x, y = struct.unpack(">BHH", packet[8 + 5 * k:13 + 5 * k])
            fields.append("%d:%d,%d" % (pid, x, y))
    elif kind in (3, 4):
        code1, code2 = struct.unpack(">HH", packet[8:12])
        fields += ["key", "%04x" % code1, "%04x" % code2]
    return " ".join(fields) + " raw " + packet.hex()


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
                listener.bind((args[0] if args else "127.0.0.1", 0))
                listener.listen(8)
                answer = "port %d" % listener.getsockname()[1]
            elif command == "connect":
                conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                conn.settimeout(TIMEOUT)
                try:
                    conn.connect((args[0], int(args[1])))
                    conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    answer = "connected"
                except OSError:
                    answer = "refused"
            elif command == "accept":
                listener.settimeout(TIMEOUT)
                conn, peer = listener.accept()
                conn.settimeout(TIMEOUT)
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                answer = "accepted " + peer[0]
            elif command == "main":
                payload = bytes.fromhex(args[1]) if len(args) > 1 else b""
                conn.sendall(struct.pack(">II", len(payload), int(args[0])) + payload)
                answer = "sent"
            elif command == "idc":
                payload = bytes.fromhex(args[0]) if args else b""
                conn.sendall(struct.pack(">H", len(payload)) + payload)
                answer = "sent"
            elif command == "raw":
                data = bytes.fromhex(args[0])
                piece = int(args[1]) if len(args) > 1 else len(data)
                for at in range(0, len(data), piece):
                    conn.sendall(data[at:at + piece])
                    if at + piece < len(data):
                        time.sleep(0.02)
                answer = "sent"
            elif command == "readmain":
                length, request = struct.unpack(">II", read_exactly(conn, 8))
                answer = "main %d %s" % (request, read_exactly(conn, length).hex())
            elif command == "readuibc":
                answer = read_uibc(conn)
            elif command == "readidc":
                length = struct.unpack(">H", read_exactly(conn, 2))[0]
                answer = "idc " + read_exactly(conn, length).hex()
            elif command == "readraw":
                answer = "raw " + read_exactly(conn, int(args[0])).hex()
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
        except Eof:
            answer = "eof"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
