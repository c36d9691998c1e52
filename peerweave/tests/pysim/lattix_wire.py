"""The wire forms of a peer-to-peer SDK node, written from their byte layouts.

A core message is a list of frames (bytes):
    [b"@" + target]  channel  [marker]  origin  kind  [content type]  body...
Internal commands are kind b"DATA" with the content type
b"application/lattix-internal" followed by the message number printed in five columns.

Secure mode: SECURE_PUBLIC_KEY and SECURE_KEY end with a tag, the lower-case hex of
HMAC-SHA-256 under the group secret over the command word, the origin, the target node and
each frame before the tag, every item preceded by its length (32-bit big-endian).
Public keys are hex of the DER PKCS#1 RSAPublicKey of an RSA-3072 key; the two 16-byte keys
of SECURE_KEY are wrapped with RSA-OAEP (SHA-256, MGF1 SHA-256, empty label), hex.

A protected message has the marker b"SECURE_ALL" (channel message) or b"SECURE" (direct
message) after the channel, the origin in clear, and every later frame sealed as
    nonce (4-byte prefix, 64-bit big-endian counter) || AES-128-GCM ciphertext || tag
under HKDF-SHA-256(key, salt none, info b"lattix message key", 16 bytes) of the exchanged
key, with the additional data
    len|route (b"" for channel messages)  len|channel  len|marker  len|origin  u32 index  u32 count
"""
import base64
import hmac
import hashlib
import os
import struct

from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

PUBLIC_CHANNEL = b"Lattix"
CONTENT_TYPE = b"application/lattix-internal"
MARKER_CHANNEL = b"SECURE_ALL"
MARKER_DIRECT = b"SECURE"
PURE = b"SECURE_PURE_DATA"

_sequence = 0


def length_prefixed(*items):
    return b"".join(struct.pack(">I", len(i)) + i for i in items)


def internal(origin, target, command, body, pure=False):
    global _sequence
    _sequence += 1
    frames = []
    if target:
        frames.append(b"@" + target)
    frames.append(PUBLIC_CHANNEL)
    if pure:
        frames.append(PURE)
    frames += [origin, b"DATA", CONTENT_TYPE + b"%5d" % _sequence, command]
    return frames + list(body)


def exchange_tag(secret, command, origin, target, frames):
    mac = hmac.new(secret, length_prefixed(command, origin, target, *frames), hashlib.sha256)
    return mac.hexdigest().encode()


def subkey(key, info=b"lattix message key"):
    return HKDF(algorithm=hashes.SHA256(), length=16, salt=None, info=info).derive(key)


def frame_aad(route, channel, marker, origin, index, count):
    return length_prefixed(route, channel, marker, origin) + struct.pack(">II", index, count)


class SealKey:
    def __init__(self):
        self.raw = os.urandom(16)
        self.prefix = os.urandom(4)
        self.counter = 0

    def seal(self, aad, data):
        self.counter += 1
        nonce = self.prefix + struct.pack(">Q", self.counter)
        return nonce + AESGCM(subkey(self.raw)).encrypt(nonce, data, aad)


class OpenKey:
    def __init__(self, raw):
        self.raw = raw
        self.highest = 0
        self.seen = set()

    def open_all(self, route, channel, marker, origin, frames):
        """The plain frames, or None when a frame does not open or repeats a counter."""
        out, counters = [], []
        for index, frame in enumerate(frames):
            if len(frame) < 28:
                return None
            nonce = frame[:12]
            counter = struct.unpack(">Q", nonce[4:])[0]
            if counter == 0 or counter in self.seen or counter in counters or counter + 64 <= self.highest:
                return None
            try:
                aad = frame_aad(route, channel, marker, origin, index, len(frames))
                out.append(AESGCM(subkey(self.raw)).decrypt(nonce, frame[12:], aad))
            except Exception:
                return None
            counters.append(counter)
        for c in counters:
            self.seen.add(c)
            self.highest = max(self.highest, c)
        return out


def make_rsa():
    return rsa.generate_private_key(public_exponent=65537, key_size=3072)


def public_der(key):
    return key.public_key().public_bytes(serialization.Encoding.DER, serialization.PublicFormat.PKCS1)


def load_public(der):
    """An RSAPublicKey (DER PKCS#1); cryptography reads it as PEM under "RSA PUBLIC KEY"."""
    pem = b"-----BEGIN RSA PUBLIC KEY-----\n" + base64.encodebytes(der) + b"-----END RSA PUBLIC KEY-----\n"
    return serialization.load_pem_public_key(pem)


def oaep():
    return padding.OAEP(mgf=padding.MGF1(algorithm=hashes.SHA256()), algorithm=hashes.SHA256(), label=None)
