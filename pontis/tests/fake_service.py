#!/usr/bin/python3
"""A scripted connectivity service for the library's tests, written from the byte layout of
the "CONN" messages (little-endian, no padding) with the standard library only.

    fake_service.py [--version N] [--silent-open]

It listens on 127.0.0.1 (a port the system chooses), prints "port N", answers SERVICEMODE,
VERSION (protocol version N, 2 by default), DEVICELIST (then, on a mode-1 connection, the
end-of-list marker) and CONNECTIONOPEN/CONNECTIONCLOSE (CONNECTIONOPEN not at all with
--silent-open), prints "request TYPE" for every request ("request 20 operation N" for CONNECTIONOPEN), and takes commands on its standard
input, each sent on every mode-1 connection:
    add SUID        a DEVICEADD of that phone (device id from 1000)
    remove SUID     a DEVICEREMOVE of it
    type9           a message of type 9 the library does not know
    big             a header announcing 2000 bytes
    close           closes the mode-1 connections
"""
import argparse
import socket
import struct
import sys
import threading

KIND_REQUEST, KIND_RESPONSE, KIND_INDICATION = 1, 2, 3
SERVICEMODE, VERSION, DEVICELIST, DEVICEADD, DEVICEREMOVE = 1, 2, 6, 7, 8
CONNECTIONOPEN, CONNECTIONCLOSE = 20, 21

lock = threading.Lock()
notice_connections = []
device_ids = {}


def say(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def response(msg_type, seq, status=0, body=b""):
    return struct.pack("<4sIIIII", b"CONN", msg_type, 24 + len(body), KIND_RESPONSE, seq, status) + body


def device(suid, size=488):
    fields = suid.ljust(64, b"\0") + b"Model".ljust(64, b"\0") + b"SERIAL".ljust(64, b"\0")
    fields += struct.pack("<HH", 0x04E8, 0x6860) + (b"\\\\?\\USB#" + suid).ljust(256, b"\0")
    fields += struct.pack("<II", 1, device_ids.setdefault(suid, 1000 + len(device_ids)))
    if size == 488:
        fields += struct.pack("<III", 3, 512, 512)
    return fields


def indication(msg_type, body):
    return struct.pack("<4sIII", b"CONN", msg_type, 16 + len(body), KIND_INDICATION) + body


def recv_exact(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def serve(conn, args):
    mode = 0
    try:
        while True:
            head = recv_exact(conn, 12)
            magic, msg_type, size = struct.unpack("<4sII", head)
            msg = head + recv_exact(conn, size - 12)
            seq = struct.unpack_from("<I", msg, 16)[0]
            if msg_type == CONNECTIONOPEN:
                say("request %d operation %d" % (msg_type, struct.unpack_from("<I", msg, 92)[0]))
            else:
                say("request %d" % msg_type)
            if msg_type == SERVICEMODE:
                mode = struct.unpack_from("<I", msg, 20)[0]
                if mode == 1:
                    with lock:
                        notice_connections.append(conn)
                conn.sendall(response(SERVICEMODE, seq))
            elif msg_type == VERSION:
                conn.sendall(response(VERSION, seq, 0, struct.pack("<II", args.version, 0) + b"\0" * 64))
            elif msg_type == DEVICELIST:
                conn.sendall(response(DEVICELIST, seq))
                if mode == 1:
                    conn.sendall(indication(DEVICEADD, b"\0" * 472))
            elif msg_type == CONNECTIONOPEN and not args.silent_open:
                conn.sendall(response(CONNECTIONOPEN, seq, 0, struct.pack("<III", 1000, 5555, 0)))
            elif msg_type == CONNECTIONCLOSE:
                conn.sendall(response(CONNECTIONCLOSE, seq))
    except (EOFError, OSError):
        pass


def commands():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        with lock:
            targets = list(notice_connections)
        for conn in targets:
            try:
                if words[0] == "add":
                    conn.sendall(indication(DEVICEADD, device(words[1].encode())))
                elif words[0] == "remove":
                    conn.sendall(indication(DEVICEREMOVE, device(words[1].encode(), 476)))
                elif words[0] == "type9":
                    conn.sendall(struct.pack("<4sIIII", b"CONN", 9, 40, KIND_INDICATION, 0) + b"\0" * 20)
                elif words[0] == "big":
                    conn.sendall(struct.pack("<4sIII", b"CONN", DEVICEADD, 2000, KIND_INDICATION))
                elif words[0] == "close":
                    conn.shutdown(socket.SHUT_RDWR)
                    conn.close()
            except OSError:
                pass
        say("done " + words[0])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--version", type=int, default=2)
    parser.add_argument("--silent-open", action="store_true")
    args = parser.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    say("port %d" % listener.getsockname()[1])
    threading.Thread(target=commands, daemon=True).start()
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve, args=(conn, args), daemon=True).start()


if __name__ == "__main__":
    main()
