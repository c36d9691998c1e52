#!/usr/bin/python3
"""The simulated phone's USB side: a phone folder under KELDA_USBSIM_DIR (descriptors as sysfs
gives them, the speed text, the serial number, and the "link" socket the phone listens on) and
its side of the phone link, written from the link's byte layout (little-endian "CONN"
messages, no padding) with the standard library only, never the PC's code.

The phone answers what the service asks during the initiation (VERSION, DEVICEINFO, LINKSTART,
LINKCONFIG, LINKCONFIGDONE) and its KEEPALIVE requests, keeps every message it receives in
order, and sends whatever a test gives it.
"""
import os
import shutil
import socket
import struct
import threading
import time

KIND_REQUEST, KIND_RESPONSE, KIND_INDICATION = 1, 2, 3
VERSION, TCPCONNECT, TCPDISCONNECT, DATA = 2, 3, 4, 5
DEVICEINFO, KEEPALIVE, LINKSTART, APPATTACH, DEVICEATTACH = 9, 10, 11, 12, 13
CONNECTIONOPEN, CONNECTIONCLOSE, LINKCONFIG, LINKCONFIGDONE = 20, 21, 22, 23
MAGIC = b"CONN"


def header(msg_type, size, kind, seq=None):
    head = struct.pack("<4sIII", MAGIC, msg_type, size, kind)
    return head if seq is None else head + struct.pack("<I", seq)


def response(msg_type, seq, status=0, body=b""):
    return header(msg_type, 24 + len(body), KIND_RESPONSE, seq) + struct.pack("<I", status) + body


def text(data, n):
    return data[:n].ljust(n, b"\0")


def descriptors(vid, pid, protocol, interface, in_packet, out_packet, serial_index):
    device = struct.pack("<BBHBBBBHHHBBBB", 18, 1, 0x0200, 0, 0, 0, 64, vid, pid, 0x0400, 1, 2, serial_index, 1)
    other = struct.pack("<BBBBBBBBB", 9, 4, 0, 0, 1, 0x08, 0x06, 0x50, 0)  # a storage interface first
    other += struct.pack("<BBBBHB", 7, 5, 0x83, 2, 512, 0)
    phone = struct.pack("<BBBBBBBBB", 9, 4, interface, 0, 2, 0xFF, 0x40, protocol, 0)
    phone += struct.pack("<BBBBHB", 7, 5, 0x81, 2, in_packet, 0)
    phone += struct.pack("<BBBBHB", 7, 5, 0x02, 2, out_packet, 0)
    total = 9 + len(other) + len(phone)
    config = struct.pack("<BBHBBBBB", 9, 2, total, 2, 1, 0, 0x80, 50)
    return device + config + other + phone


class Message:
    def __init__(self, data, connection):
        self.data = data
        self.connection = connection  # the number of the link connection it came on, from 1
        self.type, self.size, self.kind = struct.unpack_from("<III", data, 4)
        self.seq = struct.unpack_from("<I", data, 16)[0] if self.kind != KIND_INDICATION and len(data) >= 20 else None

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def __repr__(self):
        return "Message(type %d, kind %d, size %d)" % (self.type, self.kind, self.size)


class UsbPhone:
    """One simulated phone. start() makes its folder and listens (an arrival), remove() takes the
    folder away (a removal). Each accepted link connection is served in its own thread."""

    def __init__(self, root, name="phone1", suid=b"R58M1234567", model=b"SM-X900", third=b"third text",
                 vid=0x04E8, pid=0x6860, protocol=2, interface=1, speed="480", serial="RF8N30ABCDE",
                 in_packet=512, out_packet=512):
        self.folder = os.path.join(root, name)
        self.suid, self.model, self.third = suid, model, third
        self.vid, self.pid, self.protocol, self.interface = vid, pid, protocol, interface
        self.speed, self.serial = speed, serial
        self.in_packet, self.out_packet = in_packet, out_packet
        self.answer_version = True
        self.answer_keepalive = True
        self.link_answer = None  # the 13 values of its LINKCONFIG answer; None echoes the request's
        self.on_message = None  # called with each message before the automatic answer
        self.messages = []
        self.connections = 0
        self.cond = threading.Condition()
        self.listener = None
        self.current = None
        self.seq = 0x10000

    # --- the folder ----------------------------------------------------------------------------
    def start(self):
        os.makedirs(self.folder)
        with open(os.path.join(self.folder, "descriptors"), "wb") as f:
            f.write(descriptors(self.vid, self.pid, self.protocol, self.interface, self.in_packet,
                                self.out_packet, 3 if self.serial else 0))
        with open(os.path.join(self.folder, "speed"), "w") as f:
            f.write(self.speed + "\n")
        if self.serial:
            with open(os.path.join(self.folder, "serial"), "w") as f:
                f.write(self.serial + "\n")
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(os.path.join(self.folder, "link"))
        self.listener.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def remove(self):
        if self.listener:
            self.listener.close()
        with self.cond:
            if self.current:
                self.current.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self):
        return ("\\\\?\\USB#VID_%04X&PID_%04X&MI_%02X#SIM-%s#CONN%d" %
                (self.vid, self.pid, self.interface, os.path.basename(self.folder).upper(), self.protocol))

    # --- the link --------------------------------------------------------------------------------
    def _accept(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            with self.cond:
                self.connections += 1
                self.current = conn
                number = self.connections
                self.cond.notify_all()
            threading.Thread(target=self._serve, args=(conn, number), daemon=True).start()

    def _serve(self, conn, number):
        pending = b""
        while True:
            try:
                chunk = conn.recv(65536)
            except OSError:
                chunk = b""
            if not chunk:
                with self.cond:
                    self.messages.append(Message(header(0, 16, 0), number))  # end of the connection
                    self.cond.notify_all()
                return
            pending += chunk
            while True:
                # the same resynchronisation as any reader of the stream: bytes before "CONN" go
                at = pending.find(MAGIC)
                if at < 0:
                    pending = pending[-3:]
                    break
                pending = pending[at:]
                if len(pending) < 12:
                    break
                size = struct.unpack_from("<I", pending, 8)[0]
                if size < 16:
                    pending = pending[1:]
                    continue
                if len(pending) < size:
                    break
                msg = Message(pending[:size], number)
                pending = pending[size:]
                with self.cond:
                    self.messages.append(msg)
                    self.cond.notify_all()
                if self.on_message:
                    self.on_message(self, msg)
                self._answer(conn, msg)

    def _answer(self, conn, msg):
        if msg.kind != KIND_REQUEST:
            return
        answer = None
        if msg.type == VERSION and self.answer_version:
            answer = response(VERSION, msg.seq, 0, struct.pack("<II", 2, 0) + b"\0" * 64)
        elif msg.type == DEVICEINFO:
            answer = response(DEVICEINFO, msg.seq, 0, text(self.suid, 64) + text(self.model, 64) + text(self.third, 64))
        elif msg.type in (LINKSTART, LINKCONFIGDONE):
            answer = response(msg.type, msg.seq)
        elif msg.type == KEEPALIVE and self.answer_keepalive:
            answer = response(KEEPALIVE, msg.seq)
        elif msg.type == LINKCONFIG:
            values = self.link_answer or list(struct.unpack_from("<13I", msg.data, 22))
            answer = response(LINKCONFIG, msg.seq, 0, struct.pack("<H13I", 1, *values))
        if answer:
            self.send(answer, conn)

    def send(self, data, conn=None):
        with self.cond:
            conn = conn or self.current
        conn.sendall(data)

    def request(self, msg_type, body=b""):
        """Sends a request of the phone's own; returns its sequence."""
        with self.cond:
            self.seq += 1
            seq = self.seq
        self.send(header(msg_type, 20 + len(body), KIND_REQUEST, seq) + body)
        return seq

    # --- what it saw ---------------------------------------------------------------------------
    def wait_for(self, predicate, timeout=20.0, start=0):
        """The first message from index start on that satisfies the predicate."""
        end = time.monotonic() + timeout
        with self.cond:
            while True:
                for m in self.messages[start:]:
                    if predicate(m):
                        return m
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("the phone never saw it; it saw %r" % self.messages)
                self.cond.wait(left)

    def wait_connections(self, n, timeout=20.0):
        end = time.monotonic() + timeout
        with self.cond:
            while self.connections < n:
                left = end - time.monotonic()
                if left <= 0:
                    raise AssertionError("%d link connections, not %d" % (self.connections, n))
                self.cond.wait(left)

    def response_to(self, seq, timeout=20.0):
        return self.wait_for(lambda m: m.kind == KIND_RESPONSE and m.seq == seq, timeout)

    def requests(self):
        with self.cond:
            return [m for m in self.messages if m.kind == KIND_REQUEST]
