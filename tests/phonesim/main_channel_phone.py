#!/usr/bin/python3
# The phone's end of an authenticated main control channel, written from the channel's byte
# layout with python3-cryptography (never from the PC's code): each packet is a 4-byte
# big-endian payload length, a 4-byte big-endian request id and the payload; after the key
# agreement every message but CheckConnect is AES-256-CBC (PKCS #7) under the session key,
# with the MD5 digest of the phone app's package text as the vector.
#
# One command a line on standard input, one answer line each on standard output:
#   listen                        -> "port N"
#   accept                        -> "accepted ADDRESS" | "timeout"
#   key PCID PHONEID PCKEY        the PC's identity and the phone's (hex of their bytes) and the
#                                 PC's public key (Base64 of the 133-byte point): the phone makes
#                                 its key pair and keeps the session key -> "key PHONEKEY"
#   read [SECONDS]                one packet -> "clear ID JSON" | "enc ID JSON" | "empty ID" |
#                                 "opaque ID HEX" (neither JSON nor our cipher) | "timeout" | "eof"
#   ids N [SECONDS]               reads N packets -> "ids ID,ID,..."
#   answer N [SECONDS]            answers N CheckConnect requests with RESULT true, in clear,
#                                 each at once -> "answered ID,ID,... after MS,MS,...", the
#                                 milliseconds from each answer to the next request; on the first
#                                 other packet "unexpected <read's answer>"
#   nothing [SECONDS]             -> "nothing" when no byte came in that time, else what came
#   close                         closes the connection -> "done"
#   quit
import base64
import hashlib
import json
import socket
import struct
import sys
import time

from cryptography.hazmat.primitives import padding, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.dont_write_bytecode = True  # the peer's reader is imported from the source tree, which stays clean
from link_socket_peer import Eof, read_exactly  # noqa: E402

CURVE = ec.SECP521R1()
IV = hashlib.md5(b"net.qaz.wobble.tramfixer").digest()
TIMEOUT = 20.0


def decrypt(key, data):
    if key is None or not data or len(data) % 16:
        return None
    decryptor = Cipher(algorithms.AES(key), modes.CBC(IV)).decryptor()
    padded = decryptor.update(data) + decryptor.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    try:
        return unpadder.update(padded) + unpadder.finalize()
    except ValueError:
        return None


def as_json(data):
    try:
        value = json.loads(data.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return value if isinstance(value, dict) else None


def compact(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def read_packet(conn, key):
    length, request = struct.unpack(">II", read_exactly(conn, 8))
    payload = read_exactly(conn, length)
    if not payload:
        return "empty %d" % request, None
    clear = as_json(payload)
    if clear is not None:
        return "clear %d %s" % (request, compact(clear)), (request, clear)
    plain = decrypt(key, payload)
    message = as_json(plain) if plain is not None else None
    if message is not None:
        return "enc %d %s" % (request, compact(message)), None
    return "opaque %d %s" % (request, payload.hex()), None


def agree(args):
    pc_identity, phone_identity, pc_key_text = bytes.fromhex(args[0]), bytes.fromhex(args[1]), args[2]
    pc_key = ec.EllipticCurvePublicKey.from_encoded_point(CURVE, base64.b64decode(pc_key_text))
    private = ec.generate_private_key(CURVE)
    point = private.public_key().public_bytes(serialization.Encoding.X962,
                                              serialization.PublicFormat.UncompressedPoint)
    secret = private.exchange(ec.ECDH(), pc_key)
    session_key = hashlib.sha256(secret.hex().upper().encode("ascii") + pc_identity + phone_identity).digest()
    return session_key, base64.b64encode(point).decode("ascii")


def main():
    listener = None
    conn = None
    key = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        command, args = words[0], words[1:]
        try:
            if command == "listen":
                listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                listener.bind(("127.0.0.1", 0))
                listener.listen(1)
                answer = "port %d" % listener.getsockname()[1]
            elif command == "accept":
                listener.settimeout(TIMEOUT)
                conn, peer = listener.accept()
                conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                answer = "accepted " + peer[0]
            elif command == "key":
                key, phone_key = agree(args)
                answer = "key " + phone_key
            elif command == "read":
                conn.settimeout(float(args[0]) if args else TIMEOUT)
                answer = read_packet(conn, key)[0]
            elif command == "ids":
                conn.settimeout(float(args[1]) if len(args) > 1 else TIMEOUT)
                ids = []
                for _ in range(int(args[0])):
                    length, request = struct.unpack(">II", read_exactly(conn, 8))
                    read_exactly(conn, length)
                    ids.append(str(request))
                answer = "ids " + ",".join(ids)
            elif command == "answer":
                conn.settimeout(float(args[1]) if len(args) > 1 else TIMEOUT)
                ids = []
                gaps = []
                answered_at = None
                answer = None
                for _ in range(int(args[0])):
                    text, clear = read_packet(conn, key)
                    if answered_at is not None:
                        gaps.append(str(int((time.monotonic() - answered_at) * 1000)))
                    if clear is None or clear[1].get("MSG") != "CheckConnect" or clear[1].get("TYPE") != "REQ":
                        answer = "unexpected " + text
                        break
                    reply = json.dumps({"TYPE": "RESP", "MSG": "CheckConnect", "RESULT": True}).encode()
                    conn.sendall(struct.pack(">II", len(reply), clear[0]) + reply)
                    answered_at = time.monotonic()
                    ids.append(str(clear[0]))
                if answer is None:
                    answer = "answered " + ",".join(ids) + " after " + ",".join(gaps)
            elif command == "nothing":
                conn.settimeout(float(args[0]) if args else 1.0)
                try:
                    data = conn.recv(1)
                    answer = "eof" if not data else "came " + data.hex()
                except socket.timeout:
                    answer = "nothing"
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
        except (Eof, ConnectionResetError):
            answer = "eof"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
