#!/usr/bin/python3
"""The simulated phone's USB side: a phone folder under KELDA_USBSIM_DIR (descriptors as sysfs
gives them, the speed text, the serial number, and the "link" socket the phone listens on) and
its side of the phone link, written from the link's byte layout (little-endian "CONN"
messages, no padding) with the standard library only, never the PC's code.

The phone answers what the service asks during the initiation (VERSION, DEVICEINFO, LINKSTART,
LINKCONFIG, LINKCONFIGDONE) and its KEEPALIVE requests, keeps every message it receives in
order, and sends whatever a test gives it. Its app starts on the first APPATTACH that the PC
sends through the service and says so once, with an APPATTACH of its own that carries the
phone's suid as its identity.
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
        self.app_tag = b"vesk phone app start"  # what its app says when it has started
        self.answer_app_attach = True
        self.app_tags = []  # the tags of the PC's APPATTACH indications, in order
        self.messages = []
        self.connections = 0
        # forwarding: rules by id from the service's CONNECTIONOPEN, its TCP streams by the PC's
        # connection id, where each remote port really is, and what the tests hold back
        self.rules = {}
        self.streams = {}
        self.port_map = {}
        self.open_answer = True  # False leaves CONNECTIONOPEN unanswered
        self.refuse_connect = False
        self.hold_acks = False
        self.held = []  # DATA from the service not yet acknowledged
        self.unacked = 0  # their bytes
        self.delay_writes = False  # keeps DATA for a stream until release_writes()
        self.delayed = []
        self.cond = threading.Condition()
        self.send_lock = threading.Lock()  # one message at a time on the link
        self.listener = None
        self.current = None
        self.seq = 0x10000

    # --- the folder ----------------------------------------------------------------------------
    def start(self):
        with self.cond:
            self.app_tags = []  # a phone plugged in again starts its app again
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
        if msg.type == APPATTACH and msg.kind == KIND_INDICATION:
            self._app_attach(conn, msg)
            return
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
        elif msg.type == CONNECTIONOPEN:
            rule = struct.unpack_from("<I", msg.data, 20)[0]
            operation, family, protocol, remote, ephemeral, client = struct.unpack_from("<IIIIII", msg.data, 92)
            with self.cond:
                self.rules[rule] = (protocol, remote, operation)
            if self.open_answer:
                answer = response(CONNECTIONOPEN, msg.seq, 0, struct.pack("<III", rule, 0, 40000 if operation == 3 else 0))
        elif msg.type == CONNECTIONCLOSE:
            answer = response(CONNECTIONCLOSE, msg.seq)
        elif msg.type == TCPCONNECT:
            answer = self._connect(msg)
        elif msg.type == TCPDISCONNECT:
            rule, _, port = struct.unpack_from("<I16sI", msg.data, 20)
            with self.cond:
                stream = next((s for s in self.streams.values() if s.getsockname()[1] == port), None)
            if stream:
                stream.close()
            answer = response(TCPDISCONNECT, msg.seq, 0 if stream else 1)
        elif msg.type == DATA:
            self._data(conn, msg)
        elif msg.type == LINKCONFIG:
            values = self.link_answer or list(struct.unpack_from("<13I", msg.data, 22))
            answer = response(LINKCONFIG, msg.seq, 0, struct.pack("<H13I", 1, *values))
        if answer:
            self.send(answer, conn)

    def _app_attach(self, conn, msg):
        """The PC's app-start indication as the service relays it (336 bytes: the tag at 16,
        256 bytes, the PC's host id at 272, 64 bytes). The first one starts the app, which
        answers with its own tag and the phone's suid in the identity field."""
        tag = msg.data[16:272].split(b"\0", 1)[0]
        with self.cond:
            self.app_tags.append(tag)
            first = len(self.app_tags) == 1
            self.cond.notify_all()
        if first and self.answer_app_attach:
            self.send(header(APPATTACH, 336, KIND_INDICATION) + text(self.app_tag, 256) + text(self.suid, 64), conn)

    # --- forwarding --------------------------------------------------------------------------
    def _connect(self, msg):
        rule, _, pc_port = struct.unpack_from("<I16sI", msg.data, 20)
        protocol, remote, _ = self.rules.get(rule, (6, 0, 0))
        stream = None
        if not self.refuse_connect:
            try:
                stream = socket.create_connection(("127.0.0.1", self.port_map.get(remote, remote)), timeout=5)
                stream.settimeout(None)
            except OSError:
                stream = None
        if not stream:
            return response(TCPCONNECT, msg.seq, 4, struct.pack("<II16sI", 111, rule, b"", 0))
        self.send(response(TCPCONNECT, msg.seq, 0, struct.pack("<II16sI", 0, rule, b"127.0.0.1",
                                                              stream.getsockname()[1])))
        # known (and relayed) once the service has its answer
        with self.cond:
            self.streams[pc_port] = stream
            self.cond.notify_all()
        threading.Thread(target=self._relay, args=(stream, rule, remote, pc_port), daemon=True).start()
        return None

    def _relay(self, stream, rule, remote, pc_port):
        """The phone's end of one forwarded TCP connection: what its socket reads goes to the
        service as DATA; its end goes as TCPDISCONNECT."""
        phone_port = stream.getsockname()[1]
        while True:
            try:
                chunk = stream.recv(4095 - 56)
            except OSError:
                chunk = b""
            if not chunk:
                break
            self.data(6, rule, phone_port, pc_port, remote, chunk)
        with self.cond:
            if self.streams.get(pc_port) is not stream:
                return  # the service closed it
            del self.streams[pc_port]
        try:
            self.request(TCPDISCONNECT, struct.pack("<I16sI", rule, b"127.0.0.1", pc_port))
        except OSError:
            pass

    def data(self, protocol, rule, sender, receiver, remote, payload, header_length=56, size=None):
        body = struct.pack("<IIIIIIIII", protocol, rule, 2, sender, receiver, remote, 0, header_length, len(payload))
        msg_size = size if size is not None else 56 + len(payload)
        with self.cond:
            self.seq += 1
            seq = self.seq
        self.send(header(DATA, msg_size, KIND_REQUEST, seq) + body + payload)
        return seq

    def _data(self, conn, msg):
        protocol, rule, family, sender, receiver = struct.unpack_from("<IIIII", msg.data, 20)
        offset, length = struct.unpack_from("<II", msg.data, 48)
        if protocol == 6:
            with self.cond:
                stream = self.streams.get(sender)
            if stream:
                try:
                    stream.sendall(msg.data[offset:offset + length])
                except OSError:
                    pass
        ack = response(DATA, msg.seq, 0, struct.pack("<II", msg.size, 0))
        with self.cond:
            if self.hold_acks:
                self.held.append(ack)
                self.unacked += msg.size
                self.cond.notify_all()
                return
        self.send(ack, conn)

    def release_acks(self, keep=0):
        """Acknowledges held DATA, oldest first, until at most keep bytes stay unacknowledged."""
        with self.cond:
            while self.held and self.unacked > keep:
                ack = self.held.pop(0)
                self.unacked -= struct.unpack_from("<I", ack, 24)[0]
                self.send(ack)

    def close_stream(self, pc_port):
        with self.cond:
            stream = self.streams.pop(pc_port, None)
        if stream:
            stream.close()

    def send(self, data, conn=None):
        with self.cond:
            conn = conn or self.current
        with self.send_lock:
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
