#!/usr/bin/python3
# The simulated phone's side of the main control channel's key agreement, written from the
# channel's byte layout with python3-cryptography (never from the PC's code).
#
# Each line of standard input is one session as the PC starts it:
#     <PC identity, hex of its UTF-8 bytes> <PC public key, Base64 of the 133-byte point>
# For each the phone makes its own key pair and identity and writes one line of
# space-separated fields:
#     phone identity (hex)   phone public key (Base64)   show (0/1)
#     phone proof            the same with two texts swapped   its first 31 bytes
#     the proof and one byte more   the proof with one bit flipped   (all Base64)
#     the PC proof the phone expects (Base64)   session key (hex)   pass key
#     a point of the phone's that is off the curve (Base64)
# A PC key the phone refuses gives the line "refused".
import base64
import hashlib
import hmac
import os
import random
import sys

from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import ec

CURVE = ec.SECP521R1()


def b64(data):
    return base64.b64encode(data).decode("ascii")


def proof(secret, *texts):
    return hmac.new(secret, b"".join(texts), hashlib.sha256).digest()


def pass_key(secret, pc_identity, phone_identity):
    # SHA-256 over the secret's Base64 text and both identities; the first six hex digits of
    # the digest as a number, its decimal digits written over "000000" from the left.
    digest = hashlib.sha256(b64(secret).encode("ascii") + pc_identity + phone_identity).hexdigest()
    digits = str(int(digest[:6], 16))[:6]
    return digits + "000000"[len(digits):]


def off_curve(point):
    # Y moved until the point no longer satisfies the curve equation.
    for delta in range(1, 256):
        candidate = bytearray(point)
        candidate[-1] ^= delta
        try:
            ec.EllipticCurvePublicKey.from_encoded_point(CURVE, bytes(candidate))
        except ValueError:
            return bytes(candidate)
    raise RuntimeError("no off-curve neighbour found")


def phone_identity(rng):
    kind = rng.randrange(3)
    if kind == 0:
        return ("R5C" + "".join(rng.choice("0123456789ABCDEFGHJKLMNPRSTVWXYZ") for _ in range(8))).encode()
    if kind == 1:
        return ("Galaxy \ud0ed " + str(rng.randrange(1000))).encode("utf-8")
    return b64(os.urandom(20)).encode("ascii")


def session(line, rng):
    pc_identity_hex, pc_key_text = line.split()
    pc_identity = bytes.fromhex(pc_identity_hex)
    pc_key_bytes = base64.b64decode(pc_key_text)
    if len(pc_key_bytes) != 133 or pc_key_bytes[0] != 4:
        return "refused"
    try:
        pc_key = ec.EllipticCurvePublicKey.from_encoded_point(CURVE, pc_key_bytes)
    except ValueError:
        return "refused"

    private = ec.generate_private_key(CURVE)
    point = private.public_key().public_bytes(serialization.Encoding.X962,
                                              serialization.PublicFormat.UncompressedPoint)
    secret = private.exchange(ec.ECDH(), pc_key)  # X of the shared point, 66 bytes
    me = phone_identity(rng)
    pc_text = pc_key_text.encode("ascii")
    phone_text = b64(point).encode("ascii")

    # The phone proves with the PC's key text first; the PC answers in the mirrored order.
    mine = proof(secret, pc_text, phone_text, pc_identity, me)
    swapped = proof(secret, phone_text, pc_text, pc_identity, me)
    flipped = bytearray(mine)
    flipped[rng.randrange(32)] ^= 1 << rng.randrange(8)
    expected_pc = proof(secret, phone_text, pc_text, me, pc_identity)
    session_key = hashlib.sha256(secret.hex().upper().encode("ascii") + pc_identity + me).digest()

    return " ".join([
        me.hex(), phone_text.decode("ascii"), str(rng.randrange(2)),
        b64(mine), b64(swapped), b64(mine[:31]), b64(mine + bytes([rng.randrange(256)])),
        b64(bytes(flipped)), b64(expected_pc), session_key.hex().upper(),
        pass_key(secret, pc_identity, me), b64(off_curve(point)),
    ])


def main():
    rng = random.Random(os.urandom(16))
    for line in sys.stdin:
        if line.strip():
            print(session(line, rng), flush=True)


if __name__ == "__main__":
    main()
