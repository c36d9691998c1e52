#!/usr/bin/python3
"""Writes the archives of the extraction tests into the folder given, each with Python's own
zipfile and, where a case needs a damaged one, with the bytes of its headers changed after:

  damaged.zip       good.txt whole, then data.txt whose deflate stream is broken in the middle
  longer.zip        data.txt gives 16 bytes more than its headers declare
  shorter.zip       data.txt gives 16 bytes less than its headers declare
  badcrc.zip        data.txt with a CRC that does not match its bytes
  zip64-local.zip   data.txt of 1 KiB, written with force_zip64=True
  zip64-central.zip data.txt of 1 KiB whose sizes the central directory keeps in ZIP64 fields
  zip64-bomb.zip    as zip64-central, with the declared size changed to 5 GiB

Every data.txt holds DATA below.
"""
import os
import struct
import sys
import zipfile

DATA = b"".join(b"line %05d of the entry\n" % i for i in range(4000))


def write(path, force_zip64=False, method=zipfile.ZIP_DEFLATED, first=None):
    with zipfile.ZipFile(path, "w", method) as z:
        if first:
            z.writestr("good.txt", first)
        with z.open("data.txt", "w", force_zip64=force_zip64) as f:
            f.write(DATA)


def entry_offsets(blob, name=b"data.txt"):
    """Offsets of the local and the central header of the entry called name."""
    local = blob.index(b"PK\x03\x04")
    while blob[local + 30:local + 30 + len(name)] != name:
        local = blob.index(b"PK\x03\x04", local + 4)
    central = blob.index(b"PK\x01\x02")
    while blob[central + 46:central + 46 + len(name)] != name:
        central = blob.index(b"PK\x01\x02", central + 4)
    return local, central


def patch_size(blob, delta):
    local, central = entry_offsets(blob)
    size = struct.unpack_from("<I", blob, local + 22)[0] + delta
    struct.pack_into("<I", blob, local + 22, size)
    struct.pack_into("<I", blob, central + 24, size)


def main(folder):
    os.makedirs(folder, exist_ok=True)
    p = lambda name: os.path.join(folder, name)

    write(p("damaged.zip"), first=b"whole before the damage\n")
    blob = bytearray(open(p("damaged.zip"), "rb").read())
    local, _ = entry_offsets(blob)
    data = local + 30 + struct.unpack_from("<H", blob, local + 26)[0] + struct.unpack_from("<H", blob, local + 28)[0]
    packed = struct.unpack_from("<I", blob, local + 18)[0]
    for i in range(data + packed // 2, data + packed // 2 + 8):
        blob[i] ^= 0x5A
    open(p("damaged.zip"), "wb").write(blob)

    for name, delta in (("longer.zip", -16), ("shorter.zip", 16)):
        write(p(name))
        blob = bytearray(open(p(name), "rb").read())
        patch_size(blob, delta)
        open(p(name), "wb").write(blob)

    write(p("badcrc.zip"))
    blob = bytearray(open(p("badcrc.zip"), "rb").read())
    local, central = entry_offsets(blob)
    for at in (local + 14, central + 16):
        blob[at] ^= 0xFF
    open(p("badcrc.zip"), "wb").write(blob)

    write(p("zip64-local.zip"), force_zip64=True)

    limit = zipfile.ZIP64_LIMIT
    zipfile.ZIP64_LIMIT = 0  # every size goes to the ZIP64 fields, in the central directory too
    try:
        write(p("zip64-central.zip"), force_zip64=True)
    finally:
        zipfile.ZIP64_LIMIT = limit

    blob = bytearray(open(p("zip64-central.zip"), "rb").read())
    _, central = entry_offsets(blob)
    names, extras = struct.unpack_from("<HH", blob, central + 28)
    at = central + 46 + names
    end = at + extras
    while at + 4 <= end:
        tag, length = struct.unpack_from("<HH", blob, at)
        if tag == 1:
            struct.pack_into("<Q", blob, at + 4, 5 << 30)  # the uncompressed size comes first
            break
        at += 4 + length
    else:
        sys.exit("no ZIP64 field in the central directory")
    open(p("zip64-bomb.zip"), "wb").write(blob)


if __name__ == "__main__":
    main(sys.argv[1])
