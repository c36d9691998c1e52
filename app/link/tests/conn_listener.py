#!/usr/bin/python3
"""The connectivity service's end of the app-start indication, written from its byte layout
(32-bit little-endian fields, no padding) with the standard library only.

    conn_listener.py answer|silent

It listens on 127.0.0.1 (a port the system chooses) and prints "port N". Connections are
numbered from 1 in the order they come.
  answer: reads the 20-byte version query ("CONN", type 2, length 20, kind 1, then 1), answers
          the 96-byte version response (protocol 2.0), reads the 272-byte APP_ATTACHED_IND
          ("CONN", type 12, length 272, kind 3, a 256-byte tag: the text, a zero byte, zeros to
          the end) and the end of the connection, then prints "indication K ok TAG" or
          "indication K bad WHY".
  silent: prints "accepted K" and never answers.
"""
import datetime
import re
import socket
import struct
import sys
import threading

MAGIC = b"CONN"
VERSION, APPATTACH = 2, 12
REQUEST, RESPONSE, INDICATION = 1, 2, 3
TAG = re.compile(rb"vesk pc app start \| (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3})")

lock = threading.Lock()


def say(text):
    with lock:
        sys.stdout.write(text + "\n")
        sys.stdout.flush()


def read_exactly(conn, n):
    data = b""
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            break
        data += chunk
    return data


def check_query(data):
    if len(data) != 20:
        return "a query of %d bytes" % len(data)
    magic, msg_type, size, kind, value = struct.unpack("<4sIIII", data)
    if (magic, msg_type, size, kind, value) != (MAGIC, VERSION, 20, REQUEST, 1):
        return "query %r" % ((magic, msg_type, size, kind, value),)
    return None


def check_indication(data):
    if len(data) != 272:
        return "an indication of %d bytes" % len(data)
    magic, msg_type, size, kind = struct.unpack_from("<4sIII", data)
    if (magic, msg_type, size, kind) != (MAGIC, APPATTACH, 272, INDICATION):
        return "header %r" % ((magic, msg_type, size, kind),)
    field = data[16:]
    end = field.find(b"\0")
    if end < 0:
        return "a tag without its zero byte"
    if field[end:] != b"\0" * (256 - end):
        return "bytes after the tag's zero byte"
    match = TAG.fullmatch(field[:end])
    if not match:
        return "tag %r" % field[:end]
    stamp = datetime.datetime.strptime(match.group(1).decode(), "%Y-%m-%d %H:%M:%S.%f")
    if abs((datetime.datetime.now() - stamp).total_seconds()) > 120:
        return "a time that is not the PC's local time: %s" % match.group(1).decode()
    return None


def answer(conn, number):
    with conn:
        query = read_exactly(conn, 20)
        why = check_query(query)
        if why:
            say("indication %d bad %s" % (number, why))
            return
        sequence = struct.unpack_from("<I", query, 16)[0]
        reply = struct.pack("<4sIIIIIII", MAGIC, VERSION, 96, RESPONSE, sequence, 0, 2, 0) + b"phone service".ljust(64, b"\0")
        conn.sendall(reply)
        indication = read_exactly(conn, 272)
        why = check_indication(indication)
        if not why and read_exactly(conn, 1):
            why = "more bytes after the indication"
        if why:
            say("indication %d bad %s" % (number, why))
        else:
            say("indication %d ok %s" % (number, indication[16:16 + indication[16:].find(b"\0")].decode()))


def main():
    mode = sys.argv[1]
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    say("port %d" % listener.getsockname()[1])
    held = []
    number = 0
    while True:
        conn, _ = listener.accept()
        number += 1
        if mode == "silent":
            held.append(conn)
            say("accepted %d" % number)
        else:
            threading.Thread(target=answer, args=(conn, number), daemon=True).start()


if __name__ == "__main__":
    main()
