#!/usr/bin/python3
"""Writes Windows shortcut files from the Shell Link Binary File Format, for the tests.

    make_shortcut.py OUT KIND

KIND: file (a target item-ID list and link information), info-only (link information only),
virtual (a target in the control panel), no-list (neither part).
"""
import struct
import sys
import uuid

LINK_CLSID = uuid.UUID("00021401-0000-0000-C000-000000000046").bytes_le
MY_COMPUTER = uuid.UUID("20D04FE0-3AEA-1069-A2D8-08002B30309D").bytes_le
CONTROL_PANEL = uuid.UUID("21EC2020-3AEA-1069-A2DD-08002B30309D").bytes_le
TARGET = "C:\\Users\\Public\\R\u00e9sum\u00e9 report.txt"


def header(flags):
    return struct.pack("<I16sIIQQQIiIHHII", 0x4C, LINK_CLSID, flags, 0x20, 0, 0, 0, 1234, 0, 1, 0, 0, 0, 0)


def item(body):
    return struct.pack("<H", len(body) + 2) + body


def root(clsid):
    return item(b"\x1f\x50" + clsid)


def drive(letter):
    return item(b"\x2f" + (letter + ":\\").encode() + b"\x00" * 19)


def file_entry(short, long, is_dir):
    body = struct.pack("<BBIHHH", 0x31 if is_dir else 0x32, 0, 0 if is_dir else 1234, 0x5A21, 0x6000,
                       0x10 if is_dir else 0x20)
    body += short.encode("ascii") + b"\x00"
    if len(body) % 2:  # the item's size field is not counted here, and it has two bytes
        body += b"\x00"
    first_extension = len(body) + 2
    name = long.encode("utf-16-le") + b"\x00\x00"
    ext = struct.pack("<HIIIHH", 9, 0xBEEF0004, 0x5A215A21, 0x5A215A21, 0x2E, 0)
    ext += struct.pack("<QQHII", 0, 0, 0, 0, 0) + name + struct.pack("<H", first_extension)
    body += struct.pack("<H", len(ext) + 2) + ext
    return item(body)


def id_list(items):
    data = b"".join(items) + b"\x00\x00"
    return struct.pack("<H", len(data)) + data


def link_info(path):
    head_size = 0x24
    volume = struct.pack("<IIII", 0x11, 3, 0x1234ABCD, 0x10) + b"\x00"
    ansi = path.encode("ascii", "replace") + b"\x00"
    suffix = b"\x00"
    wide = path.encode("utf-16-le") + b"\x00\x00"
    wide_suffix = b"\x00\x00"
    volume_at = head_size
    base_at = volume_at + len(volume)
    suffix_at = base_at + len(ansi)
    wide_at = suffix_at + len(suffix)
    wide_suffix_at = wide_at + len(wide)
    size = wide_suffix_at + len(wide_suffix)
    return struct.pack("<IIIIIIIII", size, head_size, 1, volume_at, base_at, 0, suffix_at, wide_at,
                       wide_suffix_at) + volume + ansi + suffix + wide + wide_suffix


def main():
    out, kind = sys.argv[1], sys.argv[2]
    parts = TARGET.split("\\")
    items = [root(MY_COMPUTER), drive("C")]
    shorts = ["Users", "Public", "RSUMRE~1.TXT"]
    for i, name in enumerate(parts[1:]):
        items.append(file_entry(shorts[i], name, i < len(parts) - 2))
    flags = 0x80  # IsUnicode
    body = b""
    if kind == "file":
        flags |= 0x3
        body = id_list(items) + link_info(TARGET)
    elif kind == "info-only":
        flags |= 0x2
        body = link_info(TARGET)
    elif kind == "virtual":
        flags |= 0x1
        body = id_list([root(CONTROL_PANEL), item(b"\x00\x00" + b"\x00" * 10)])
    elif kind == "no-list":
        pass
    else:
        sys.exit("unknown kind " + kind)
    with open(out, "wb") as f:
        f.write(header(flags) + body + struct.pack("<I", 0))


main()
