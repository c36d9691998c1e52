#!/usr/bin/env python3
"""Prints the process records of an x86-64 ELF core, one line a note, from the kernel's layouts:

  prstatus <pid> <ppid> <pgrp> <sid>
  prpsinfo <pid> <ppid> <pgrp> <sid> <fname>

The name is printed as Python's repr of its text, so that blanks and parentheses stay visible.
"""
import struct
import sys

NT_PRSTATUS = 1
NT_PRPSINFO = 3
PT_NOTE = 4


def notes(data):
    (phoff,) = struct.unpack_from("<Q", data, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", data, 0x36)
    for i in range(phnum):
        p_type, _flags, offset, _vaddr, _paddr, filesz = struct.unpack_from("<IIQQQQ", data, phoff + i * phentsize)
        if p_type != PT_NOTE:
            continue
        at, end = offset, offset + filesz
        while at + 12 <= end:
            namesz, descsz, kind = struct.unpack_from("<III", data, at)
            at += 12
            name = data[at:at + namesz].rstrip(b"\0")
            at += (namesz + 3) & ~3
            yield name, kind, data[at:at + descsz]
            at += (descsz + 3) & ~3


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    for owner, kind, desc in notes(data):
        if owner != b"CORE":
            continue
        if kind == NT_PRSTATUS:
            # siginfo head (12 bytes), cursig (2), padding (2), sigpend, sighold, then the ids.
            print("prstatus %d %d %d %d" % struct.unpack_from("<iiii", desc, 32))
        elif kind == NT_PRPSINFO:
            # state, sname, zomb, nice, padding, flag, uid, gid, then the ids and the name.
            pid, ppid, pgrp, sid = struct.unpack_from("<iiii", desc, 24)
            fname = desc[40:56].split(b"\0")[0].decode("utf-8", "replace")
            print("prpsinfo %d %d %d %d %r" % (pid, ppid, pgrp, sid, fname))


if __name__ == "__main__":
    main()
