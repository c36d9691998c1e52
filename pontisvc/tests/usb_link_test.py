#!/usr/bin/env python3
"""The service and simulated phones on USB, end to end: pontisvc started as a process with
KELDA_USBSIM_DIR, the phones of tests/phonesim/usb_phone.py on their "link" sockets, and a
library client written from the byte layout.

    usb_link_test.py --binary PATH SUITE     SUITE: Console, Service, LinkChecks
"""
import argparse
import os
import re
import struct
import sys
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "phonesim"))
sys.path.insert(0, HERE)

import pontisvc_program_test as program_test  # noqa: E402
import usb_phone  # noqa: E402
from pontisvc_program_test import (DEVICEADD, DEVICELIST, KIND_INDICATION, KIND_RESPONSE, SERVICEMODE, VERSION,  # noqa: E402
                                   Client, Program, request)

DEVICEREMOVE, APPATTACH, DEVICEATTACH, DEVICEHANDLECLOSED = 8, 12, 13, 24
UUID4 = re.compile(rb"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\0")


def sim_root():
    root = os.path.join(os.environ["KELDA_ROOT"], "usbsim")
    os.makedirs(root, exist_ok=True)
    return root


def cstr(data):
    return data.split(b"\0", 1)[0]


class Device:
    """The device fields of a notice, from offset 16."""

    def __init__(self, data):
        self.type, self.size = struct.unpack_from("<II", data, 4)
        self.suid, self.model, self.serial = cstr(data[16:80]), cstr(data[80:144]), cstr(data[144:208])
        self.vid, self.pid = struct.unpack_from("<HH", data, 208)
        self.path = cstr(data[212:468])
        self.online, self.device_id = struct.unpack_from("<II", data, 468)
        self.speed, self.bulk_in, self.bulk_out = struct.unpack_from("<III", data, 476) if self.size == 488 else (0, 0, 0)


class NoticeClient(Client):
    """A library's notification connection: service mode 1, then the device list."""

    def __init__(self, port):
        super().__init__(port)
        self.send(request(SERVICEMODE, 1, struct.pack("<I", 1)))
        assert self.message()[0] == SERVICEMODE
        self.send(request(DEVICELIST, 2))
        assert self.message()[:2] == (DEVICELIST, KIND_RESPONSE)

    def device_list(self):
        """The devices of the initial list, up to the end-of-list marker."""
        devices = []
        while True:
            msg_type, kind, data = self.message()
            assert (msg_type, kind, len(data)) == (DEVICEADD, KIND_INDICATION, 488), (msg_type, kind, len(data))
            device = Device(data)
            if device.device_id == 0:
                return devices
            devices.append(device)

    def notice(self, msg_type, skip=(DEVICEHANDLECLOSED,)):
        """The next notice of the type; notices of the skipped types before it are passed over."""
        while True:
            got, kind, data = self.message()
            if got == msg_type:
                self.assert_kind(kind)
                return data
            assert got in skip, "notice %d while waiting for %d" % (got, msg_type)

    @staticmethod
    def assert_kind(kind):
        assert kind == KIND_INDICATION, kind


def link_values(keepalive=3000):
    return [keepalive, 4095, 4095, 262080, 65520, 1048576, 1048576, 1048576, 1048576, 524288, 262144, 524288, 262144]


class UsbTestCase(unittest.TestCase):
    def phone(self, **kwargs):
        phone = usb_phone.UsbPhone(sim_root(), **kwargs)
        self.addCleanup(phone.remove)
        return phone

    def program(self, args, **env):
        program = Program(args, env=dict({"KELDA_USBSIM_DIR": sim_root()}, **env))
        self.addCleanup(program.close)
        return program

    def notice_client(self, program):
        c = NoticeClient(program.port)
        self.addCleanup(c.close)
        return c


class Console(UsbTestCase):
    def test_a_phone_present_at_start_shows_up_and_stays_linked(self):
        phone = self.phone().start()
        program = self.program(["-console"]).started()
        devices = self.notice_client(program).device_list()
        self.assertEqual(1, len(devices))
        d = devices[0]
        self.assertEqual((b"R58M1234567", b"SM-X900", b"RF8N30ABCDE"), (d.suid, d.model, d.serial))
        self.assertEqual((1000, 1, 0x04E8, 0x6860), (d.device_id, d.online, d.vid, d.pid))
        self.assertEqual(phone.path().encode(), d.path)
        self.assertIn(b"CONN2", d.path)
        self.assertEqual((3, 512, 512), (d.speed, d.bulk_in, d.bulk_out), "480 is high speed")

        # what the service asked, in order, with its link settings
        self.assertEqual([VERSION, usb_phone.DEVICEINFO, usb_phone.LINKSTART, usb_phone.LINKCONFIG,
                          usb_phone.LINKCONFIGDONE], [m.type for m in phone.requests()[:5]])
        link = phone.requests()[3].data
        self.assertEqual(74, len(link))
        self.assertEqual(1, struct.unpack_from("<H", link, 20)[0])
        self.assertEqual(link_values(), list(struct.unpack_from("<13I", link, 22)))

        # what it answers the phone
        answer = phone.response_to(phone.request(VERSION))
        self.assertEqual((96, 0, 2, 0), (answer.size, answer.u32(20), answer.u32(24), answer.u32(28)))
        answer = phone.response_to(phone.request(usb_phone.DEVICEINFO))
        self.assertEqual((216, 0), (answer.size, answer.u32(20)))
        self.assertRegex(answer.data[24:88], UUID4)
        answer = phone.response_to(phone.request(7, b"\0" * 8))
        self.assertEqual((7, 24, 8), (answer.type, answer.size, answer.u32(20)))

        # still linked: the phone's LINKSTART is answered on the same connection
        self.assertEqual(0, phone.response_to(phone.request(usb_phone.LINKSTART)).u32(20))
        self.assertEqual(1, phone.connections)

    def test_the_stream_resynchronises_on_the_magic(self):
        phone = self.phone().start()
        program = self.program(["-console"]).started()
        self.notice_client(program).device_list()
        bad = [b"garbage \x00\x01",
               usb_phone.header(VERSION, 5, 1, 7),  # a size no message has
               usb_phone.header(VERSION, 70000, 1, 8) + b"\0" * 100]  # larger than any buffer
        seq = 0x7777
        phone.send(b"".join(bad) + usb_phone.header(VERSION, 20, 1, seq))
        answer = phone.response_to(seq)
        self.assertEqual((VERSION, 96), (answer.type, answer.size))


class Service(UsbTestCase):
    def test_arrival_removal_and_a_phone_that_is_offline(self):
        program = self.program([], KELDA_SERVICE_NAME="pontisvc", KELDA_PONTIS_USB_TIMEOUT_MS="300")
        program.wait_listening().close()
        c = self.notice_client(program)
        self.assertEqual([], c.device_list())

        tag = b"com.example.kelda"

        def attach_during_creation(phone, msg):
            if msg.type == usb_phone.LINKCONFIGDONE and msg.kind == usb_phone.KIND_REQUEST:
                phone.send(usb_phone.header(APPATTACH, 336, KIND_INDICATION) + usb_phone.text(tag, 256) +
                           usb_phone.text(b"identity", 64))

        first = self.phone(name="first")
        first.on_message = attach_during_creation
        first.start()
        added = Device(c.notice(DEVICEADD))
        self.assertEqual((1000, 1, b"R58M1234567"), (added.device_id, added.online, added.suid))
        attach = c.notice(APPATTACH)
        self.assertEqual(336, len(attach))
        self.assertEqual(tag, cstr(attach[16:272]))

        silent = self.phone(name="second", suid=b"SILENT0001")
        silent.answer_version = False
        silent.start()
        added = Device(c.notice(DEVICEADD))
        self.assertEqual((1001, 0), (added.device_id, added.online), "no answer to VERSION: offline")
        self.assertEqual(0, silent.response_to(silent.request(usb_phone.LINKSTART)).u32(20))
        listed = self.notice_client(program).device_list()
        self.assertEqual([(1000, 1), (1001, 1)], [(d.device_id, d.online) for d in listed], "online after LINKSTART")

        first.remove()
        removed = Device(c.notice(DEVICEREMOVE))
        self.assertEqual((DEVICEREMOVE, 476, 1000, first.path().encode()),
                         (removed.type, removed.size, removed.device_id, removed.path))
        # The notice goes out before the device is closed: the list follows a moment later.
        deadline = time.monotonic() + 5
        while True:
            listed = [d.device_id for d in self.notice_client(program).device_list()]
            if listed == [1001] or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        self.assertEqual([1001], listed)


class LinkChecks(UsbTestCase):
    def test_keepalive_reopen_and_watchdog(self):
        phone = self.phone()
        phone.link_answer = link_values(keepalive=200)
        phone.start()
        program = self.program(["-console"]).started()
        c = self.notice_client(program)
        c.device_list()

        # idle ticks each send one KEEPALIVE, answered
        for n in range(1, 4):
            phone.wait_for(lambda m, n=n: m.type == usb_phone.KEEPALIVE and
                           sum(1 for x in phone.requests() if x.type == usb_phone.KEEPALIVE) >= n)
        phone.answer_keepalive = False
        # unanswered: the service closes the handle and opens it again, and tells its clients
        phone.wait_for(lambda m: m.kind == 0 and m.connection == 1)
        phone.wait_connections(2)
        closed = Device(c.notice(DEVICEHANDLECLOSED, skip=()))
        self.assertEqual((476, 1000), (closed.size, closed.device_id))

        # phone-driven now: after its LINKSTART, two periods without I/O bring DEVICEATTACH
        start = len(phone.messages)
        self.assertEqual(0, phone.response_to(phone.request(usb_phone.LINKSTART)).u32(20))
        attach = phone.wait_for(lambda m: m.type == DEVICEATTACH, timeout=30, start=start)
        self.assertEqual((16, KIND_INDICATION), (attach.size, attach.kind))
        phone.wait_connections(3)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("suite")
    args = parser.parse_args()
    program_test.BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0], args.suite], verbosity=2)


if __name__ == "__main__":
    main()
