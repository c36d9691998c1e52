#!/usr/bin/python3
# The phone's side of the Wi-Fi discovery and the accept handshake, written from the record
# layout: UTF-8 fields, each followed by "/&%"; a datagram is the record padded with spaces
# (one, then 16 - ((n + 4) mod 16) more) and "/&%", encrypted with AES-128-CBC under a zero
# chaining block; the key is derived from the seed: AES-128-CBC of the seed (zero-filled to whole
# blocks) under its first 16 bytes, Base64 of the first len(seed) bytes, its first 16
# characters. Datagrams the PC sends are opened with `openssl enc -d`, records the phone sends
# are made with python3-cryptography. One command a line on standard input, one answer line:
#
#   udp-listen PORT            -> "ok"              (receives broadcasts on PORT)
#   udp-recv                   -> "record F0|F1|..." (the nine fields) | "timeout"
#   udp-send HOST PORT F0|F1.. -> "sent"
#   tcp-listen                 -> "port N"
#   tcp-accept                 -> "accepted"
#   tcp-connect HOST PORT      -> "connected" | "refused"
#   tcp-send F0|F1|... [SPLIT] -> "sent"   (SPLIT: sent in two writes at that byte)
#   tcp-read                   -> "fields F0|F1|..." once ten fields came | "timeout" | "eof"
#   enc-field TEXT             -> "field BASE64"    (a protected field of the secured channel)
#   dec-field BASE64           -> "plain TEXT"
#   quit
import base64
import socket
import subprocess
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

SEP = "/&%"
SEED = sys.argv[1] if len(sys.argv) > 1 else "com.morvane.kelda.discovery"
TIMEOUT = 10.0


def cbc(key, data, encrypt=True):
    c = Cipher(algorithms.AES(key), modes.CBC(bytes(16)))
    op = c.encryptor() if encrypt else c.decryptor()
    return op.update(data) + op.finalize()


def derive_key(seed):
    raw = seed.encode()
    padded = raw + bytes((-len(raw)) % 16)
    c = cbc(raw[:16].ljust(16, b"\0"), padded)
    return base64.b64encode(c[:len(raw)])[:16]


KEY = derive_key(SEED)


def pad(data):
    r = (len(data) + 4) % 16
    return data + b" " * (1 + 16 - r) + SEP.encode()


def record(fields):
    return "".join(f + SEP for f in fields).encode()


def fields_of(text):
    parts = text.split(SEP)
    return parts


def openssl_decrypt(data):
    out = subprocess.run(["openssl", "enc", "-d", "-aes-128-cbc", "-nopad", "-K", KEY.hex(), "-iv", "00" * 16],
                         input=data, capture_output=True, check=True).stdout
    return out.split(b"\0")[0].decode()


def main():
    udp = None
    listener = None
    conn = None
    pending = b""
    for line in sys.stdin:
        words = line.rstrip("\n").split(" ")
        command, args = words[0], words[1:]
        try:
            if command == "udp-listen":
                udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                udp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                udp.bind(("", int(args[0])))
                udp.settimeout(TIMEOUT)
                answer = "ok"
            elif command == "udp-recv":
                data, _ = udp.recvfrom(65536)
                fields = fields_of(openssl_decrypt(data))
                answer = "record " + "|".join(fields[:9]) + " total %d" % len(data)
            elif command == "udp-send":
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                s.sendto(cbc(KEY, pad(record(" ".join(args[2:]).split("|")))), (args[0], int(args[1])))
                s.close()
                answer = "sent"
            elif command == "tcp-listen":
                listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind(("127.0.0.1", 0))
                listener.listen(4)
                answer = "port %d" % listener.getsockname()[1]
            elif command == "tcp-accept":
                listener.settimeout(TIMEOUT)
                conn, _ = listener.accept()
                conn.settimeout(TIMEOUT)
                answer = "accepted"
            elif command == "tcp-connect":
                conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                conn.settimeout(TIMEOUT)
                try:
                    conn.connect((args[0], int(args[1])))
                    answer = "connected"
                except OSError:
                    answer = "refused"
            elif command == "tcp-send":
                data = record(args[0].split("|"))
                if len(args) > 1:
                    at = int(args[1])
                    conn.sendall(data[:at])
                    import time
                    time.sleep(0.05)
                    conn.sendall(data[at:])
                else:
                    conn.sendall(data)
                answer = "sent"
            elif command == "tcp-read":
                while pending.count(SEP.encode()) < 10:
                    chunk = conn.recv(4096)
                    if not chunk:
                        raise EOFError()
                    pending += chunk
                text = pending.decode()
                pending = b""
                answer = "fields " + "|".join(text.split(SEP)[:10])
            elif command == "enc-field":
                answer = "field " + base64.b64encode(cbc(KEY, pad((" ".join(args) + SEP).encode()))).decode()
            elif command == "dec-field":
                plain = cbc(KEY, base64.b64decode(args[0]), encrypt=False).split(b"\0")[0].decode()
                answer = "plain " + plain.split(SEP)[0]
            elif command == "quit":
                break
            else:
                answer = "unknown " + command
        except socket.timeout:
            answer = "timeout"
        except EOFError:
            answer = "eof"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
