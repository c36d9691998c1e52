#!/usr/bin/python3
# The simulated phone's side of the main control channel: the texts a phone sends during the
# authentication and the TerminalInfo exchange, written from the protocol with Python's own
# JSON writer (standard library only, never the PC's code). Each record of the output is a
# label, a tab and one JSON text, ended by a NUL byte (a text may span lines); the C++ tests
# decode the texts and compare what they read with the values set here.
import base64
import hashlib
import json
import sys

# A 133-byte uncompressed curve point: 0x04 and 132 coordinate bytes.
PHONE_KEY = base64.b64encode(bytes([4]) + bytes(range(132))).decode("ascii")
PHONE_PROOF = base64.b64encode(hashlib.sha256(b"proof").digest()).decode("ascii")


def auth(name, param):
    return {"TYPE": "AUTH", "MSG": name, "PARAM": param}


def texts():
    yield "seq1", json.dumps(auth("SEQ1", {
        "Show": True,
        "HPubKey": PHONE_KEY,
        "UID": "R5CT0012345",
        "Name": "Galaxy \ud0ed S9",
        "Device": "Tablet",
    }))
    # The phone may write its members in any order, and without escaping.
    yield "seq1-raw", json.dumps(auth("SEQ1", {
        "Device": "Phone",
        "Name": "\u7532\u6590 \"quoted\"",
        "UID": "",
        "Show": False,
    }), ensure_ascii=False, separators=(",", ":"))
    yield "seq2", json.dumps(auth("SEQ2", {"HMAC": PHONE_PROOF, "PubKey": PHONE_KEY}))
    yield "seq3", json.dumps(auth("SEQ3", {"Verified": True}))
    yield "seq3-refused", json.dumps(auth("SEQ3", {"Verified": False}), indent=2)

    param = {
        "CallForwardVersion": "2.0",
        "ModelName": "SM-X910",
        "DisplayName": "Galaxy Tab",
        "UserFriendlyDisplayName": "Ana's \ud0ed",
        "BaseModel": "gts9ultra",
        "Platform": "Android",
        "PlatformVersion": "14",
        "Version": "6.1.27",
        "ProductCode": "SM-X910NZAAEUB",
        "SerialNumber": "R52W1234567",
        "IMEI": "356938035643809",
        "PhoneNumber": "+821012345678",
        "Resolution": {"Width": 2960, "Height": 1848, "Orientation": "H", "Density": 340},
        "DeviceType": 2,
        "HardWareMenuKey": False,
        "Support_CocktailBar": True,
        "isWfdPause": True,
        "SIM_STATE": True,
        "SrcWfdSupport": False,
        "SrcZepSupport": False,
        "HardWareKey": False,
        "User": {"Desc": "owner", "ID": "ana@example.invalid", "Name": "Ana \u00d6", "Avatar": 1},
        "SUPPORT_SYMMETRIC": True,
        "BypassHardwareKey": False,
        "CallForwarding": True,
        "ApkVersion": "3.2.1.123",
        "Wifi_MACAddress": "a0:b1:c2:d3:e4:f5",
        "mbrowser": False,
        "isVideo": True,
        "ConnectedOtherDevice": True,
        "SourceAppSwitchLongClickChange": True,
        "UnsupportRotationDevice": True,
        "SourceEncryptVersion": 2,
        "SupportWfdResolutionChange": 1,
        "SourceIDCConnectBeforehand": True,
        "SecuredKmsSupport": True,
        # A key of a later phone version: warned about and skipped.
        "FoldState": "open",
    }
    yield "terminal-info", json.dumps({"TYPE": "RESP", "MSG": "TerminalInfo", "RESULT": True, "PARAM": param})
    yield "terminal-info-refused", json.dumps({
        "TYPE": "RESP", "MSG": "TerminalInfo", "RESULT": False,
        "REASON": {"CODE": 409, "Message": "connected to another PC"},
    })


for label, text in texts():
    sys.stdout.buffer.write((label + "\t" + text).encode("utf-8") + b"\0")
