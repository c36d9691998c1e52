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
#
# The phone's side of the authentication, step by step (the PC's texts are checked here):
#   seq1in [SECONDS]              the PC's SEQ1 in clear -> "seq1 MAC NAME TYPE DEVICE" (each
#                                 Base64 of its UTF-8 bytes) | "unexpected <read's answer>"
#   seq1 SHOW                     the phone's SEQ1 ("true"/"false"), with a new key pair and
#                                 identity -> "sent"
#   seq2in [SECONDS]              the PC's SEQ2 -> "seq2 ok" (the secret is agreed) | "unexpected .."
#   seq2 good|badhmac|offcurve    the phone's SEQ2: its key and proof, the proof with one bit
#                                 flipped, or a point off the curve -> "sent"
#   seq3in [SECONDS]              the PC's SEQ3 -> "seq3 proof-ok|proof-bad verified-true|false";
#                                 the session key is the agreed one from here on
#   seq3                          the phone's SEQ3, "Verified" true -> "sent"
#   auth SHOW                     seq1in, seq1, seq2in, seq2 good, seq3in, seq3 -> "authed PASSKEY"
#                                 | the first step's answer that went wrong
#   passkey                       -> "passkey DIGITS", as the phone shows it
#   terminfo [SECONDS]            the PC's encrypted TerminalInfo request -> "terminfo ok JSON" when
#                                 its PARAM holds exactly the request's members in order, else
#                                 "terminfo bad JSON" | "unexpected .."
#   termresp ok|refused|other     the phone's encrypted TerminalInfo answer: the phone's values,
#                                 RESULT false, or "ConnectedOtherDevice" -> "sent"
#   send clear|enc JSON           one text as it is or encrypted -> "sent"
#   sendraw HEX                   bytes as the payload -> "sent"
#   sendcut JSON                  the text encrypted, its last 7 bytes cut -> "sent"
#   sendbig N                     an encrypted Battery_Info padded to N bytes of JSON -> "sent"
#   untileof [SECONDS]            reads until the PC closes -> "eof after N" packets | "timeout"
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
from main_channel_security import b64, off_curve, pass_key, proof  # noqa: E402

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
    kind, request, message, text = receive(conn, key)
    return text, ((request, message) if kind == "clear" else None)


def agree(args):
    pc_identity, phone_identity, pc_key_text = bytes.fromhex(args[0]), bytes.fromhex(args[1]), args[2]
    pc_key = ec.EllipticCurvePublicKey.from_encoded_point(CURVE, base64.b64decode(pc_key_text))
    private = ec.generate_private_key(CURVE)
    point = private.public_key().public_bytes(serialization.Encoding.X962,
                                              serialization.PublicFormat.UncompressedPoint)
    secret = private.exchange(ec.ECDH(), pc_key)
    session_key = hashlib.sha256(secret.hex().upper().encode("ascii") + pc_identity + phone_identity).digest()
    return session_key, base64.b64encode(point).decode("ascii")


# The members of the PC's TerminalInfo request, in the order it writes them.
TERMINAL_INFO_REQUEST = [
    "SinkType", "SinkMAC", "SinkName", "SinkIP", "KmsVer", "PcVer", "CallForwardVersion",
    "ConnectedSourceIP", "SinkEncryptVersion", "SinkNotificationStatus", "SinkAutoStartStatus",
    "SinkCmdAsCtrlStatus", "SinkOSVersion", "SinkUIRatio", "SinkSilentInstallCount",
    "SinkIDCConnectBeforehand", "WifiConnectivity",
]

# What this phone says about itself.
TERMINAL_INFO_PHONE = {
    "ModelName": "SM-X910", "BaseModel": "gts9ultra", "Version": "6.1.27", "SerialNumber": "R52W1234567",
    "PlatformVersion": "14", "UserFriendlyDisplayName": "Ana's tablet",
    "Resolution": {"Width": 2960, "Height": 1848, "Orientation": "H"},
    "ApkVersion": "3.2.1.123", "Wifi_MACAddress": "a0:b1:c2:d3:e4:f5", "SourceEncryptVersion": 2,
    "CallForwardVersion": "2.0", "DeviceType": 2, "SecuredKmsSupport": True,
}


def b64text(text):
    return b64(text.encode("utf-8"))


class Phone:
    """The phone's state of one authentication."""

    def __init__(self):
        self.pc_identity = b""
        self.pc_key_text = b""
        self.private = None
        self.key_text = b""
        self.identity = b""
        self.secret = None
        self.session_key = None

    def point(self):
        return self.private.public_key().public_bytes(serialization.Encoding.X962,
                                                      serialization.PublicFormat.UncompressedPoint)


def receive(conn, key):
    """One packet: (kind, id, message or None, read's answer)."""
    length, request = struct.unpack(">II", read_exactly(conn, 8))
    payload = read_exactly(conn, length)
    if not payload:
        return "empty", request, None, "empty %d" % request
    clear = as_json(payload)
    if clear is not None:
        return "clear", request, clear, "clear %d %s" % (request, compact(clear))
    plain = decrypt(key, payload)
    message = as_json(plain) if plain is not None else None
    if message is not None:
        return "enc", request, message, "enc %d %s" % (request, compact(message))
    return "opaque", request, None, "opaque %d %s" % (request, payload.hex())


def send(conn, request, payload):
    conn.sendall(struct.pack(">II", len(payload), request) + payload)


def encrypt(key, data):
    padder = padding.PKCS7(128).padder()
    padded = padder.update(data) + padder.finalize()
    encryptor = Cipher(algorithms.AES(key), modes.CBC(IV)).encryptor()
    return encryptor.update(padded) + encryptor.finalize()


def auth_text(name, param):
    return json.dumps({"TYPE": "AUTH", "MSG": name, "PARAM": param}).encode("utf-8")


def expect_auth(conn, phone, name):
    kind, _, message, text = receive(conn, phone.session_key)
    if kind != "clear" or message.get("TYPE") != "AUTH" or message.get("MSG") != name:
        return None, "unexpected " + text
    return message.get("PARAM") or {}, None


def step(conn, phone, command, args, rng_id):
    """The authentication steps; the answer line."""
    if command == "seq1in":
        param, error = expect_auth(conn, phone, "SEQ1")
        if error:
            return error
        phone.pc_identity = param.get("MAC", "").encode("utf-8")
        return "seq1 " + " ".join(b64text(str(param.get(k, ""))) for k in ("MAC", "Name", "Type", "Device"))
    if command == "seq1":
        phone.private = ec.generate_private_key(CURVE)
        phone.key_text = b64(phone.point()).encode("ascii")
        phone.identity = ("R5CT%07d" % rng_id).encode("ascii")
        send(conn, 1, auth_text("SEQ1", {"Show": args[0] == "true", "HPubKey": phone.key_text.decode(),
                                         "UID": phone.identity.decode(), "Name": "Galaxy Tab", "Device": "Tablet"}))
        return "sent"
    if command == "seq2in":
        param, error = expect_auth(conn, phone, "SEQ2")
        if error:
            return error
        phone.pc_key_text = param.get("PubKey", "").encode("ascii")
        pc_key = ec.EllipticCurvePublicKey.from_encoded_point(CURVE, base64.b64decode(phone.pc_key_text))
        phone.secret = phone.private.exchange(ec.ECDH(), pc_key)
        return "seq2 ok"
    if command == "seq2":
        mine = proof(phone.secret, phone.pc_key_text, phone.key_text, phone.pc_identity, phone.identity)
        key_text = phone.key_text.decode()
        if args[0] == "badhmac":
            mine = bytes([mine[0] ^ 1]) + mine[1:]
        elif args[0] == "offcurve":
            key_text = b64(off_curve(phone.point()))
        send(conn, 2, auth_text("SEQ2", {"PubKey": key_text, "HMAC": b64(mine)}))
        return "sent"
    if command == "seq3in":
        param, error = expect_auth(conn, phone, "SEQ3")
        if error:
            return error
        expected = proof(phone.secret, phone.key_text, phone.pc_key_text, phone.identity, phone.pc_identity)
        good = base64.b64decode(param.get("HMAC", "")) == expected
        phone.session_key = hashlib.sha256(phone.secret.hex().upper().encode("ascii") + phone.pc_identity +
                                           phone.identity).digest()
        return "seq3 %s verified-%s" % ("proof-ok" if good else "proof-bad", str(param.get("Verified")).lower())
    if command == "seq3":
        send(conn, 3, auth_text("SEQ3", {"Verified": True}))
        return "sent"
    return None


def main():
    listener = None
    conn = None
    key = None
    phone = Phone()
    identities = 0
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
            elif command in ("seq1in", "seq1", "seq2in", "seq2", "seq3in", "seq3"):
                conn.settimeout(float(args[0]) if command.endswith("in") and args else TIMEOUT)
                if command == "seq1":
                    identities += 1
                answer = step(conn, phone, command, args, identities)
                if command == "seq3in":
                    key = phone.session_key
            elif command == "auth":
                conn.settimeout(TIMEOUT)
                identities += 1
                answer = None
                for name, words in (("seq1in", []), ("seq1", args[:1]), ("seq2in", []), ("seq2", ["good"]),
                                    ("seq3in", []), ("seq3", [])):
                    answer = step(conn, phone, name, words, identities)
                    if name == "seq3in":
                        key = phone.session_key
                    if not (answer == "sent" or answer.startswith(("seq1 ", "seq2 ok", "seq3 proof-ok"))):
                        break
                else:
                    answer = "authed " + pass_key(phone.secret, phone.pc_identity, phone.identity)
            elif command == "passkey":
                answer = "passkey " + pass_key(phone.secret, phone.pc_identity, phone.identity)
            elif command == "terminfo":
                conn.settimeout(float(args[0]) if args else TIMEOUT)
                kind, _, message, text = receive(conn, key)
                if kind != "enc" or message.get("MSG") != "TerminalInfo" or message.get("TYPE") != "REQ":
                    answer = "unexpected " + text
                else:
                    members = list((message.get("PARAM") or {}).keys())
                    answer = "terminfo %s %s" % ("ok" if members == TERMINAL_INFO_REQUEST else "bad",
                                                 compact(message))
            elif command == "termresp":
                if args[0] == "ok":
                    reply = {"TYPE": "RESP", "MSG": "TerminalInfo", "RESULT": True, "PARAM": TERMINAL_INFO_PHONE}
                elif args[0] == "other":
                    reply = {"TYPE": "RESP", "MSG": "TerminalInfo", "RESULT": True,
                             "PARAM": {"ConnectedOtherDevice": True}}
                else:
                    reply = {"TYPE": "RESP", "MSG": "TerminalInfo", "RESULT": False,
                             "REASON": {"CODE": 409, "Message": "refused"}}
                send(conn, 4, encrypt(key, json.dumps(reply).encode("utf-8")))
                answer = "sent"
            elif command == "send":
                text = line.split(None, 2)[2].strip().encode("utf-8")
                send(conn, 5, text if args[0] == "clear" else encrypt(key, text))
                answer = "sent"
            elif command == "sendraw":
                send(conn, 6, bytes.fromhex(args[0]))
                answer = "sent"
            elif command == "sendcut":
                send(conn, 7, encrypt(key, line.split(None, 1)[1].strip().encode("utf-8"))[:-7])
                answer = "sent"
            elif command == "sendbig":
                text = '{"TYPE":"NOTI","MSG":"Battery_Info","PARAM":{"Level":"57"},"Pad":"'
                text += "x" * (int(args[0]) - len(text) - 2) + '"}'
                send(conn, 8, encrypt(key, text.encode("ascii")))
                answer = "sent"
            elif command == "untileof":
                conn.settimeout(float(args[0]) if args else TIMEOUT)
                count = 0
                try:
                    while True:
                        receive(conn, key)
                        count += 1
                except Eof:
                    answer = "eof after %d" % count
            elif command == "quit":
                break
            else:
                answer = "unknown " + command
        except socket.timeout:
            answer = "timeout"
        except (Eof, ConnectionResetError, BrokenPipeError):
            answer = "eof"
        print(answer, flush=True)


if __name__ == "__main__":
    main()
