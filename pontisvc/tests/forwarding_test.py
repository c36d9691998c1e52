#!/usr/bin/env python3
"""Forwarding through the service, end to end with outside tools: pontisvc as a process, the
simulated phone (tests/phonesim/usb_phone.py) connecting on TCPCONNECT to a port on its side,
curl, socat and python3 -m http.server as the programs at both ends, and a library client
written from the byte layout.

    forwarding_test.py --binary PATH SUITE     SUITE: Tcp, FlowControl, Udp, Refusals
"""
import argparse
import hashlib
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "phonesim"))
sys.path.insert(0, HERE)

import pontisvc_program_test as program_test  # noqa: E402
import usb_phone  # noqa: E402
from pontisvc_program_test import CONNECTIONCLOSE, CONNECTIONOPEN, SERVICEMODE, Client, request  # noqa: E402
from usb_link_test import NoticeClient, UsbTestCase, sim_root  # noqa: E402

DEADLINE = 20.0
SUID = b"R58M1234567"


def connection_open(seq, operation, protocol, remote, ephemeral=0, client_port=0):
    param = struct.pack("<BBHIIIIII", 1, 1, 28, operation, 2, protocol, remote, ephemeral, client_port)
    return request(CONNECTIONOPEN, seq, struct.pack("<I", 0) + SUID.ljust(64, b"\0") + param)


def served_port(server):
    """The port in http.server's "Serving HTTP on 127.0.0.1 port N (...)" line, read with a deadline."""
    lines = []
    reader = threading.Thread(target=lambda: lines.append(server.stdout.readline()), daemon=True)
    reader.start()
    reader.join(DEADLINE)
    words = lines[0].split() if lines else []
    if "port" not in words:
        raise AssertionError("the phone's HTTP server never said its port: %r" % lines)
    return int(words[words.index("port") + 1])


# Only for the UDP rule, whose local port is the phone's port number itself: the test needs a
# number that the service can bind, and only a port chosen beforehand shows the rule takes it.
def free_port(kind=socket.SOCK_STREAM):
    with socket.socket(socket.AF_INET, kind) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait(predicate, what, timeout=DEADLINE):
    end = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() > end:
            raise AssertionError("never: " + what)
        time.sleep(0.01)


class Forwarding(UsbTestCase):
    timeout_ms = "5000"

    def setUp(self):
        self.phone = self.phone_()
        self.program = self.program(["-console"], KELDA_PONTIS_USB_TIMEOUT_MS=self.timeout_ms).started()
        self.assertEqual(1, len(self.notice_client(self.program).device_list()))
        self.stack = Client(self.program.port)
        self.addCleanup(self.stack.close)
        self.stack.send(request(SERVICEMODE, 1, struct.pack("<I", 2)))
        self.stack.message()
        self.seq = 100

    def phone_(self):
        return self.phone().start()

    def open(self, operation, protocol, remote, ephemeral=0, client_port=0):
        """status, rule id, local port, client port"""
        self.seq += 1
        self.stack.send(connection_open(self.seq, operation, protocol, remote, ephemeral, client_port))
        msg_type, kind, data = self.stack.message()
        self.assertEqual((CONNECTIONOPEN, 36, self.seq), (msg_type, len(data), struct.unpack_from("<I", data, 16)[0]))
        return struct.unpack_from("<IIII", data, 20)

    def phone_requests(self, msg_type):
        return [m for m in self.phone.requests() if m.type == msg_type]


class Tcp(Forwarding):
    def setUp(self):
        super().setUp()
        self.files = tempfile.mkdtemp(dir=os.environ["KELDA_ROOT"])
        self.body = os.urandom(5 * 1024 * 1024)
        with open(os.path.join(self.files, "big.bin"), "wb") as f:
            f.write(self.body)
        # The server binds port 0 and says which port it got on its first line.
        self.server = subprocess.Popen([sys.executable, "-u", "-m", "http.server", "--bind", "127.0.0.1", "0"],
                                       cwd=self.files, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(self.server.wait)
        self.addCleanup(self.server.kill)
        self.addCleanup(self.server.stdout.close)
        port = served_port(self.server)
        wait(lambda: self.connectable(port), "the phone's HTTP server listens")
        self.phone.port_map[8080] = port
        status, self.rule, self.local, _ = self.open(2, 6, 8080, ephemeral=1)
        self.assertEqual(0, status)
        self.assertNotIn(self.local, (0, 8080), "an ephemeral port")

    @staticmethod
    def connectable(port):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return True
        except OSError:
            return False

    def curl(self, out):
        return subprocess.Popen(["curl", "-s", "-o", out, "http://127.0.0.1:%d/big.bin" % self.local])

    def test_curl_fetches_5_mib_from_the_phone_side_three_at_once_too(self):
        want = hashlib.sha256(self.body).hexdigest()
        for count in (1, 3):
            outs = [os.path.join(os.environ["KELDA_ROOT"], "got-%d-%d" % (count, i)) for i in range(count)]
            runs = [self.curl(out) for out in outs]
            for run, out in zip(runs, outs):
                self.assertEqual(0, run.wait(timeout=60))
                got = subprocess.run(["sha256sum", out], capture_output=True, text=True).stdout.split()[0]
                self.assertEqual(want, got)

    def test_a_refused_connect_resets_and_the_rule_keeps_accepting(self):
        self.phone.refuse_connect = True
        run = subprocess.run(["curl", "-s", "-o", "/dev/null", "http://127.0.0.1:%d/big.bin" % self.local], timeout=60)
        self.assertEqual(56, run.returncode, "the connection was reset, not closed")
        self.phone.refuse_connect = False
        out = os.path.join(os.environ["KELDA_ROOT"], "after")
        self.assertEqual(0, self.curl(out).wait(timeout=60))
        with open(out, "rb") as f:
            self.assertEqual(self.body, f.read())

    def local_stream(self):
        """A local program connected through the rule, and the phone's end of it."""
        before = set(self.phone.streams)
        local = socket.create_connection(("127.0.0.1", self.local), timeout=DEADLINE)
        self.addCleanup(local.close)
        wait(lambda: set(self.phone.streams) - before, "the phone connected")
        pc_port = (set(self.phone.streams) - before).pop()
        return local, pc_port, self.phone.streams[pc_port].getsockname()[1]

    def test_the_phone_closes_with_three_messages_queued(self):
        local, pc_port, phone_port = self.local_stream()
        self.phone.close_stream(pc_port)  # its own relay stays out of this
        start = len(self.phone.messages)
        seqs = [self.phone.data(6, self.rule, phone_port, pc_port, 8080, b"part %d;" % i * 400) for i in range(3)]
        self.phone.request(usb_phone.TCPDISCONNECT, struct.pack("<I16sI", self.rule, b"127.0.0.1", pc_port))
        got = b""
        while True:
            chunk = local.recv(65536)
            if not chunk:
                break
            got += chunk
        self.assertEqual(b"".join(b"part %d;" % i * 400 for i in range(3)), got)
        for seq in seqs:
            self.assertEqual(0, self.phone.response_to(seq).u32(20))
        later = self.phone.messages[start:]
        self.assertEqual([], [m for m in later if m.type == usb_phone.TCPDISCONNECT and m.kind == 1])

    def test_the_local_program_closing_sends_one_disconnect_with_the_phone_side_port(self):
        local, pc_port, phone_port = self.local_stream()
        start = len(self.phone.messages)
        local.close()
        m = self.phone.wait_for(lambda m: m.type == usb_phone.TCPDISCONNECT and m.kind == 1, start=start)
        rule, address, port = struct.unpack_from("<I16sI", m.data, 20)
        self.assertEqual((self.rule, b"127.0.0.1", phone_port), (rule, address.rstrip(b"\0"), port))
        self.assertEqual(1, len([x for x in self.phone.messages[start:] if x.type == usb_phone.TCPDISCONNECT]))


class FlowControl(Forwarding):
    def test_sending_stops_with_a_window_unacknowledged_and_resumes(self):
        sink = socket.socket()
        sink.bind(("127.0.0.1", 0))
        sink.listen(1)
        self.addCleanup(sink.close)
        self.phone.port_map[9100] = sink.getsockname()[1]
        status, rule, local_port, _ = self.open(2, 6, 9100, ephemeral=1)
        self.assertEqual(0, status)
        self.phone.hold_acks = True
        local = socket.create_connection(("127.0.0.1", local_port), timeout=DEADLINE)
        self.addCleanup(local.close)
        data = b"x" * (2 * 1024 * 1024)
        threading.Thread(target=lambda: self.send_quietly(local, data), daemon=True).start()
        most = [0]

        def past(limit):
            with self.phone.cond:
                most[0] = max(most[0], self.phone.unacked)
                return self.phone.unacked > limit
        wait(lambda: past(520193), "more than 520193 bytes unacknowledged")
        self.assertLessEqual(most[0], 524288)
        self.phone.release_acks(keep=262144)
        wait(lambda: past(262144 + 4095), "sending resumed")

    @staticmethod
    def send_quietly(s, data):
        try:
            s.sendall(data)
        except OSError:
            pass


class Udp(Forwarding):
    def test_datagrams_both_ways_and_only_to_ports_heard_from(self):
        remote = free_port(socket.SOCK_DGRAM)
        status, rule, local_port, _ = self.open(2, 17, remote)
        self.assertEqual((0, remote), (status, local_port))
        socat = subprocess.Popen(["socat", "STDIO", "UDP4:127.0.0.1:%d" % remote], stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE)
        self.addCleanup(socat.wait)
        self.addCleanup(socat.kill)
        socat.stdin.write(b"hello phone\n")
        socat.stdin.flush()
        m = self.phone.wait_for(lambda m: m.type == usb_phone.DATA and m.kind == 1)
        self.assertEqual((12 + 56, 17, rule, remote), (m.size, m.u32(20), m.u32(24), m.u32(32)))
        socat_port = m.u32(36)
        self.assertEqual(b"hello phone\n", m.data[56:])

        seq = self.phone.data(17, rule, socat_port, remote, remote, b"hello socat\n")
        self.assertEqual(0, self.phone.response_to(seq).u32(20))
        self.assertEqual(b"hello socat\n", socat.stdout.readline())

        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as other:
            other.bind(("127.0.0.1", 0))
            seq = self.phone.data(17, rule, other.getsockname()[1], remote, remote, b"not for you")
            self.assertEqual(9, self.phone.response_to(seq).u32(20), "a port the rule never heard from")


class Refusals(Forwarding):
    timeout_ms = "300"

    def test_conflicts_taken_ports_bad_data_and_silence(self):
        self.assertEqual(0, self.open(2, 6, 9000, ephemeral=1)[0])
        self.assertEqual(14, self.open(1, 6, 9000)[0], "another operation on the same port")

        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            self.assertEqual(12, self.open(2, 6, port)[0])
        with open(os.path.join(program_test.log_folder(), "ptsvc2-0.log"), encoding="utf-8") as f:
            self.assertIn("Acceptor bind failed(port : %d). ErrorCode : 98" % port, f.read())

        seq = self.phone.data(6, 1000, 1, 1000, 9000, b"abc", header_length=57)
        self.assertEqual((usb_phone.DATA, 32, 9), (self.phone.response_to(seq).type, self.phone.response_to(seq).size,
                                                   self.phone.response_to(seq).u32(20)))

        self.phone.open_answer = False
        self.assertEqual(7, self.open(2, 6, 9300, ephemeral=1)[0], "no answer from the phone")
        self.phone.open_answer = True
        status, rule, _, _ = self.open(2, 6, 9300, ephemeral=1)
        self.assertEqual(0, status, "the silent one left no rule behind")

    def test_rules_the_phone_asks_for_only_on_ports_a_client_opened(self):
        self.assertEqual(0, self.open(2, 6, 9400, ephemeral=1)[0])
        param = struct.pack("<BBHIIIIII", 1, 1, 28, 1, 2, 6, 9400, 1, 0)
        ok = self.phone.request(CONNECTIONOPEN, struct.pack("<I", 7001) + SUID.ljust(64, b"\0") + param)
        self.assertEqual(0, self.phone.response_to(ok).u32(20))
        param = struct.pack("<BBHIIIIII", 1, 1, 28, 1, 2, 6, 9401, 1, 0)
        refused = self.phone.request(CONNECTIONOPEN, struct.pack("<I", 7002) + SUID.ljust(64, b"\0") + param)
        self.assertEqual(6, self.phone.response_to(refused).u32(20))
        closed = self.phone.request(CONNECTIONCLOSE, SUID.ljust(64, b"\0") + struct.pack("<I", 7001))
        self.assertEqual(0, self.phone.response_to(closed).u32(20))

    @unittest.skipUnless(os.geteuid() == 0, "only root can start a program as another user")
    def test_another_users_client_is_refused(self):
        probe = ("import socket,struct,sys\n"
                 "s=socket.create_connection(('127.0.0.1',%d),timeout=10)\n"
                 "s.sendall(struct.pack('<4sIIII',b'CONN',2,20,1,9))\n"
                 "try:\n  sys.exit(0 if s.recv(96)==b'' else 1)\n"
                 "except ConnectionResetError:\n  sys.exit(0)\n" % self.program.port)
        run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", sys.executable, "-c", probe],
                             timeout=DEADLINE)
        self.assertEqual(0, run.returncode, "closed without an answer")
        with open(os.path.join(program_test.log_folder(), "ptsvc2-0.log"), encoding="utf-8") as f:
            self.assertIn("Client of another user (uid 65534) closed", f.read())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("suite")
    args = parser.parse_args()
    program_test.BINARY = os.path.abspath(args.binary)
    unittest.main(argv=[sys.argv[0], args.suite], verbosity=2)


if __name__ == "__main__":
    main()
