#!/usr/bin/python3
# The phone's end of the inter-device command channel, written from its layout:
#   frame:   2-byte big-endian payload length, payload;
#   payload: the command text in clear when its main command (third word) is ALIVE, else the
#            Base64 text (one line) of its AES-CBC encryption (PKCS #7 padding) with the session
#            key and the IV that is the MD5 of "net.qaz.wobble.tramfixer";
#   command: "<param bytes, 2+ digits> <seq> <main> <sub> <type>[ <param>]", one blank apart;
#   lists:   items joined with "/&%"; read back by splitting at "/" and stripping "&" and "%".
# The phone listens on its IDC port (the PC connects there and sends CONNECT) and on its command
# port (the PC opens one connection per command). One command a line on standard input, one
# answer line each on standard output:
#
#   listen                     -> "ports IDC COMMAND"   (both on the --address)
#   accept                     -> "accepted ADDRESS" | "timeout"   (the PC's IDC connection)
#   read                       -> "frame clear|enc TEXT" | "bad HEX"   (on that connection)
#   send SEQ MAIN SUB TYPE [P] -> "sent"   (P: the parameter, blanks allowed)
#   sendclear TEXT             -> "sent"   (TEXT goes in clear whatever it says)
#   command                    -> "command clear|enc TEXT" (the next connection on the command
#                                 port: one frame, then the PC closes it)
#   connectpc ADDRESS PORT     -> "connected" | "refused"  (from --address to the PC's server;
#                                 later send/read use this connection)
#   waitclose                  -> "closed" | "open"
#   quit
# A read that times out answers "timeout", a connection the PC closed "eof".
import argparse
import base64
import hashlib
import socket
import struct
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

sys.dont_write_bytecode = True  # the peer's reader is imported from the source tree, which stays clean
from link_socket_peer import Eof, read_exactly  # noqa: E402

TIMEOUT = 10.0
IV = hashlib.md5(b"net.qaz.wobble.tramfixer").digest()


def main_word(text):
    words = text.split(b" ")
    return words[2] if len(words) > 2 else b""


def encrypt(key, text):
    padder = padding.PKCS7(128).padder()
    data = padder.update(text) + padder.finalize()
    enc = Cipher(algorithms.AES(key), modes.CBC(IV)).encryptor()
    return base64.b64encode(enc.update(data) + enc.finalize())


def decrypt(key, payload):
    dec = Cipher(algorithms.AES(key), modes.CBC(IV)).decryptor()
    data = dec.update(base64.b64decode(payload, validate=True)) + dec.finalize()
    unpadder = padding.PKCS7(128).unpadder()
    return unpadder.update(data) + unpadder.finalize()


def read_frame(key, conn):
    length = struct.unpack(">H", read_exactly(conn, 2))[0]
    payload = read_exactly(conn, length)
    if main_word(payload) == b"ALIVE":
        return "clear " + payload.decode("utf-8")
    try:
        return "enc " + decrypt(key, payload).decode("utf-8")
    except Exception:
        return None, payload


def describe(result):
    if isinstance(result, tuple):
        return "bad " + result[1].hex()
    return result


def frame(key, text):
    payload = text if main_word(text) == b"ALIVE" else encrypt(key, text)
    return struct.pack(">H", len(payload)) + payload


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", default="127.0.0.2")
    parser.add_argument("--key", required=True, help="the session key, hex")
    args = parser.parse_args()
    key = bytes.fromhex(args.key)
    idc = command_port = conn = None
    for line in sys.stdin:
        words = line.rstrip("\n").split(" ")
        if not words or not words[0]:
            continue
        command = words[0]
        try:
            if command == "listen":
                idc = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                idc.bind((args.address, 0))
                idc.listen(8)
                command_port = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                command_port.bind((args.address, 0))
                command_port.listen(16)
                answer = "ports %d %d" % (idc.getsockname()[1], command_port.getsockname()[1])
            elif command == "accept":
                idc.settimeout(TIMEOUT)
                conn, peer = idc.accept()
                conn.settimeout(TIMEOUT)
                answer = "accepted " + peer[0]
            elif command == "read":
                answer = "frame " + describe(read_frame(key, conn))
            elif command == "send":
                seq, main, sub, kind = words[1:5]
                param = " ".join(words[5:]).encode("utf-8")
                text = b"%02d %s %s %s %s" % (len(param), seq.encode(), main.encode(), sub.encode(), kind.encode())
                if param:
                    text += b" " + param
                conn.sendall(frame(key, text))
                answer = "sent"
            elif command == "sendclear":
                payload = " ".join(words[1:]).encode("utf-8")
                conn.sendall(struct.pack(">H", len(payload)) + payload)
                answer = "sent"
            elif command == "command":
                command_port.settimeout(TIMEOUT)
                one, _ = command_port.accept()
                one.settimeout(TIMEOUT)
                with one:
                    answer = "command " + describe(read_frame(key, one))
            elif command == "connectpc":
                conn = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
                conn.settimeout(TIMEOUT)
                conn.bind((args.address, 0))
                try:
                    conn.connect((words[1], int(words[2])))
                    answer = "connected"
                except OSError:
                    answer = "refused"
            elif command == "waitclose":
                try:
                    answer = "open" if conn.recv(1) else "closed"
                except ConnectionResetError:
                    answer = "closed"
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
