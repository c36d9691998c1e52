#!/usr/bin/python3
"""The phone's side of the link's key exchange and record protection, written from the message
layout, never from the PC's code: plain integers for the group, python3-cryptography for AES.

Messages: version 1, data type, 4 reserved bytes, algorithm (0 none, 1 AES-128-ECB/PKCS#7),
32-bit payload length, payload, integrity type (0 none, 1 HMAC-SHA1), 32-bit integrity length,
integrity value; big-endian. Data types: 1 Client Hello (from the server role), 2 Server Hello
(from the client role), 3 Server Ack, 4 Client Ack, 17 record from the server, 18 record from
the client, 129 and up an 11-byte error message carrying the sender's error type.

Group: the 1024-bit MODP group 2 (RFC 2409), g = 2; a peer value outside [2, p - 2] is refused.
Password key: SHA-1(password)[:16]; hello value: AES-128-CBC (zero IV, no padding) of the public
value under it. Z = peer^own mod p; SK' = SHA-1(server id, client id, Gx, Gy, Z) with Gx the
server's public value and Gy the client's; proof = SHA-1(client id, Z); acks SHA-1(SK', 1) and
SHA-1(SK', 2); record key SHA-1(SK', 0)[:16]; MAC key SHA-1(SK', 0xFF); MAC = HMAC-SHA1 over the
ciphertext.

Run as a program it plays one role over standard input (for the PC's unit tests):
  tavex_peer.py --role client|server --password <hex> --identity <text> [--public <n>]
  (--public: the number sent as this side's public value; negative counts from p)
  hello | ack             prints "MSG <hex>" or "ERR <type>"
  parse <hex>             the peer's hello or ack: "OK" or "ERR <type>"
  seal <hex>              a record of the packet: "MSG <hex>"
  open <hex>              a peer's record: "PLAIN <hex>" or "ERR <type>"
  secret                  "SKPRIME <hex>" (this phone's own value, for the test to compare)
  quit
"""
import argparse
import hashlib
import hmac
import secrets
import sys

from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes

P = int(
    "ffffffffffffffffc90fdaa22168c234c4c6628b80dc1cd129024e088a67cc74020bbea63b139b22514a08798e3404dd"
    "ef9519b3cd3a431b302b0a6df25f14374fe1356d6d51c245e485b576625e7ec6f44c42e9a637ed6b0bff5cb6f406b7ed"
    "ee386bfb5a899fa5ae9f24117c4b1fe649286651ece65381ffffffffffffffff", 16)
G = 2

CLIENT_HELLO, SERVER_HELLO, SERVER_ACK, CLIENT_ACK = 1, 2, 3, 4
RECORD_FROM_SERVER, RECORD_FROM_CLIENT = 17, 18


class Failed(Exception):
    def __init__(self, error_type):
        super().__init__("error type %d" % error_type)
        self.error_type = error_type


def sha1(*parts):
    h = hashlib.sha1()
    for part in parts:
        h.update(part)
    return h.digest()


def message(data_type, payload=b"", algorithm=0, integrity_type=0, integrity=b""):
    return (bytes([1, data_type, 0, 0, 0, 0, algorithm]) + len(payload).to_bytes(4, "big") + payload +
            bytes([integrity_type]) + len(integrity).to_bytes(4, "big") + integrity)


def error_message(error_type):
    return bytes([1, error_type, 0, 0, 0, 0, 0]) + bytes(4)


def split(msg, data_type, algorithm=0):
    """(payload, integrity type, integrity) of a message of that data type."""
    if len(msg) < 11:
        raise Failed(151)
    if msg[0] != 1:
        raise Failed(129)
    if msg[1] != data_type:
        raise Failed(msg[1])
    if msg[6] != algorithm:
        raise Failed(147)
    length = int.from_bytes(msg[7:11], "big")
    if 11 + length + 5 > len(msg):
        raise Failed(151)
    payload = msg[11:11 + length]
    trailer = msg[11 + length:]
    integrity_length = int.from_bytes(trailer[1:5], "big")
    if integrity_length != len(trailer) - 5:
        raise Failed(151)
    return payload, trailer[0], trailer[5:]


def value(number):
    return number.to_bytes(128, "big")


def cbc(key, data, encrypt):
    cipher = Cipher(algorithms.AES(key), modes.CBC(bytes(16)))
    op = cipher.encryptor() if encrypt else cipher.decryptor()
    return op.update(data) + op.finalize()


class Peer:
    """One connection's exchange in one role."""

    def __init__(self, role, password, identity):
        self.role = role
        self.password = password
        self.identity = identity
        self.password_key = sha1(password)[:16]
        self.own = secrets.randbelow(P - 3) + 2
        self.public = pow(G, self.own, P)
        self.peer_identity = None
        self.peer_public = None
        self.sk_prime = None

    def _accept(self, number):
        if not 2 <= number <= P - 2:
            raise Failed(131)
        return number

    def _derive(self, gx, gy, z, server_id, client_id):
        self.sk_prime = sha1(server_id, client_id, value(gx), value(gy), value(z))

    # client role
    def server_hello(self):
        sealed = cbc(self.password_key, value(self.public), True)
        payload = len(self.identity).to_bytes(4, "big") + self.identity + sealed
        return message(SERVER_HELLO, payload)

    def parse_client_hello(self, msg):
        payload, itype, ivalue = split(msg, CLIENT_HELLO)
        u = int.from_bytes(payload[:4], "big")
        if len(payload) != 4 + u + 128 + 20:
            raise Failed(151)
        server_id = payload[4:4 + u]
        gx = self._accept(int.from_bytes(cbc(self.password_key, payload[4 + u:4 + u + 128], False), "big"))
        z = pow(gx, self.own, P)
        if not hmac.compare_digest(payload[4 + u + 128:], sha1(self.identity, value(z))):
            raise Failed(131)
        if itype != 0:
            raise Failed(131)
        if ivalue:
            raise Failed(132)
        self.peer_identity = server_id
        self._derive(gx, self.public, z, server_id, self.identity)

    def server_ack(self):
        return message(SERVER_ACK, sha1(self.sk_prime, b"\x01"))

    def parse_client_ack(self, msg):
        payload, itype, ivalue = split(msg, CLIENT_ACK)
        if len(payload) != 20:
            raise Failed(137)
        if not hmac.compare_digest(payload, sha1(self.sk_prime, b"\x02")):
            raise Failed(141)

    # server role
    def parse_server_hello(self, msg):
        payload, itype, ivalue = split(msg, SERVER_HELLO)
        u = int.from_bytes(payload[:4], "big")
        if len(payload) != 4 + u + 128:
            raise Failed(151)
        self.peer_identity = payload[4:4 + u]
        self.peer_public = self._accept(int.from_bytes(cbc(self.password_key, payload[4 + u:], False), "big"))
        if itype != 0 or ivalue:
            raise Failed(131)

    def client_hello(self):
        if self.peer_identity != self.identity:
            return error_message(154)
        z = pow(self.peer_public, self.own, P)
        self._derive(self.public, self.peer_public, z, self.identity, self.peer_identity)
        sealed = cbc(self.password_key, value(self.public), True)
        proof = sha1(self.peer_identity, value(z))
        payload = len(self.identity).to_bytes(4, "big") + self.identity + sealed + proof
        return message(CLIENT_HELLO, payload)

    def parse_server_ack(self, msg):
        payload, itype, ivalue = split(msg, SERVER_ACK)
        if len(payload) != 20:
            raise Failed(149)
        if not hmac.compare_digest(payload, sha1(self.sk_prime, b"\x01")):
            raise Failed(131)

    def client_ack(self):
        return message(CLIENT_ACK, sha1(self.sk_prime, b"\x02"))

    # the next message of this side's exchange, or None when it is the peer's turn
    def hello(self):
        return self.server_hello() if self.role == "client" else self.client_hello()

    def ack(self):
        return self.server_ack() if self.role == "client" else self.client_ack()

    def parse(self, msg):
        if self.role == "client":
            (self.parse_client_hello if msg[1:2] != bytes([CLIENT_ACK]) else self.parse_client_ack)(msg)
        else:
            (self.parse_server_hello if msg[1:2] != bytes([SERVER_ACK]) else self.parse_server_ack)(msg)

    # records
    def seal(self, packet):
        key = sha1(self.sk_prime, b"\x00")[:16]
        padder = padding.PKCS7(128).padder()
        padded = padder.update(packet) + padder.finalize()
        enc = Cipher(algorithms.AES(key), modes.ECB()).encryptor()
        ciphertext = enc.update(padded) + enc.finalize()
        mac = hmac.new(sha1(self.sk_prime, b"\xff"), ciphertext, hashlib.sha1).digest()
        data_type = RECORD_FROM_CLIENT if self.role == "client" else RECORD_FROM_SERVER
        return message(data_type, ciphertext, 1, 1, mac)

    def open(self, record):
        data_type = RECORD_FROM_SERVER if self.role == "client" else RECORD_FROM_CLIENT
        ciphertext, itype, mac = split(record, data_type, 1)
        if itype != 1 or len(mac) != 20:
            raise Failed(131)
        expected = hmac.new(sha1(self.sk_prime, b"\xff"), ciphertext, hashlib.sha1).digest()
        if not hmac.compare_digest(mac, expected):
            raise Failed(144)
        key = sha1(self.sk_prime, b"\x00")[:16]
        dec = Cipher(algorithms.AES(key), modes.ECB()).decryptor()
        padded = dec.update(ciphertext) + dec.finalize()
        unpadder = padding.PKCS7(128).unpadder()
        return unpadder.update(padded) + unpadder.finalize()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--role", choices=["client", "server"], required=True)
    parser.add_argument("--password", required=True, help="hex")
    parser.add_argument("--identity", required=True)
    parser.add_argument("--public", type=int, help="send this number as the public value")
    args = parser.parse_args()
    peer = Peer(args.role, bytes.fromhex(args.password), args.identity.encode())
    if args.public is not None:
        peer.public = args.public % (1 << 1024) if args.public >= 0 else P + args.public
    print("READY", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "hello":
                print("MSG " + peer.hello().hex())
            elif words[0] == "ack":
                print("MSG " + peer.ack().hex())
            elif words[0] == "parse":
                peer.parse(bytes.fromhex(words[1]))
                print("OK")
            elif words[0] == "seal":
                print("MSG " + peer.seal(bytes.fromhex(words[1])).hex())
            elif words[0] == "open":
                print("PLAIN " + peer.open(bytes.fromhex(words[1])).hex())
            elif words[0] == "secret":
                print("SKPRIME " + peer.sk_prime.hex())
            elif words[0] == "quit":
                break
        except Failed as failure:
            print("ERR %d" % failure.error_type)
        except ValueError:
            print("ERR 151")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
