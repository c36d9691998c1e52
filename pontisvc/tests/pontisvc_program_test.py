#!/usr/bin/env python3
"""Drives the pontisvc program over its real interfaces: its command line, its console, its
service control, and the loopback "CONN" protocol, with messages built here from the byte
layout (little-endian, no padding) and nothing of the program's own code.

    pontisvc_program_test.py --binary PATH --accept-fault LIBRARY SUITE
        SUITE: Protocol, Framing, CommandLine, ServiceMode, Run; LIBRARY makes accept() fail when preloaded

Runs under tests/isolate.sh: KELDA_ROOT is a fresh folder for this run.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BINARY = None
RUN_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "run.sh")
ACCEPT_FAULT = None  # the library that makes accept() fail, preloaded by one test
DEADLINE = 20.0  # seconds for anything that must happen; a pass takes milliseconds

KIND_REQUEST, KIND_RESPONSE, KIND_INDICATION = 1, 2, 3
SERVICEMODE, VERSION, DEVICELIST, DEVICEADD, APPATTACH = 1, 2, 6, 7, 12
CONNECTIONOPEN, CONNECTIONCLOSE, STATEDUMP = 20, 21, 100

USAGE = ("CommandLine Mode Entering...\nUsage [Runmode [Runoption]]\n[Runmode]-------------------\n"
         "   -console  : Run as a console program\n   -service  : Run as a service program\n"
         "   -version  : Check service version\n   -help     : Show this help\n[Runoption]------------------\n"
         "  Only effect when [Runmode] is -service\n   -install    : Install the service\n"
         "   -uninstall  : Uninstall the service\n   -start      : Start the service\n"
         "   -stop       : Stop the service\n")


def request(msg_type, seq, body=b"", size=None):
    size = 20 + len(body) if size is None else size
    return struct.pack("<4sIIII", b"CONN", msg_type, size, KIND_REQUEST, seq) + body


def connection_open(seq, suid, operation, protocol, remote_port=15000):
    param = struct.pack("<BBHIIIIII", 1, 1, 28, operation, 2, protocol, remote_port, 0, 0)
    return request(CONNECTIONOPEN, seq, struct.pack("<I", 0) + suid.ljust(64, b"\0")[:64] + param)


def log_folder():
    return os.path.join(os.environ["KELDA_ROOT"], "ProgramData", "Morvane", "Relaxis")


def run_folder():
    return os.path.join(os.environ["KELDA_ROOT"], "run")


def published_port():
    """The port that the running service listens on, as it published it, or None."""
    try:
        with open(os.path.join(run_folder(), "pontisvc.port")) as f:
            text = f.read()
    except FileNotFoundError:
        return None
    assert text.endswith("\n") and text[:-1].isdigit(), text
    return int(text)


def read_until(stream, out, text):
    """Reads the pipe until text is in what came so far (out); returns all that came."""
    end = time.monotonic() + DEADLINE
    while text not in out:
        left = end - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            raise AssertionError("no %r in %r" % (text, out))
        chunk = os.read(stream.fileno(), 4096)
        if not chunk:
            raise AssertionError("output ended without %r: %r" % (text, out))
        out += chunk
    return out


class Client:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=DEADLINE)

    def send(self, data):
        self.sock.sendall(data)

    def recv_exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise AssertionError("connection closed after %d of %d bytes" % (len(data), n))
            data += chunk
        return data

    def message(self):
        """One whole message: its header fields and its bytes."""
        head = self.recv_exact(12)
        magic, msg_type, size = struct.unpack("<4sII", head)
        assert magic == b"CONN", head
        data = head + self.recv_exact(size - 12)
        return msg_type, struct.unpack_from("<I", data, 12)[0], data

    def closed(self):
        """True when the service closes the connection (end of stream or reset)."""
        try:
            return self.sock.recv(1) == b""
        except ConnectionResetError:
            return True

    def close(self):
        self.sock.close()


class Program:
    """pontisvc started as a process, with stdin and stdout as pipes and the debugger output
    (KELDA_DEBUG_OUTPUT=1) on stderr in a file. Without a port it listens on one that the
    system chooses, which it publishes once it listens."""

    def __init__(self, args, port=None, env=None, argv0=None):
        self.port = port
        self.env = dict(os.environ, KELDA_PONTIS_PORT=str(port or 0), KELDA_DEBUG_OUTPUT="1")
        for name in SERVICE_MANAGER_VARIABLES:
            self.env.pop(name, None)
        self.env.update(env or {})
        self.stderr = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([argv0 or BINARY] + args, executable=BINARY, env=self.env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.stderr)
        self.out = b""

    def started(self):
        """Waits for the console's prompt; the service then listens and has published its port."""
        self.read_until(b'type "exit" for exit the program\n')
        self.port = self.port or published_port()
        return self

    def read_until(self, text):
        self.out = read_until(self.proc.stdout, self.out, text)

    def input(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def finish(self):
        """Closes stdin, waits for the end; returns exit code and the whole output."""
        rest, _ = self.proc.communicate(timeout=DEADLINE)
        self.out += rest
        return self.proc.returncode, self.out.decode()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        for f in (self.proc.stdin, self.proc.stdout, self.stderr):
            f.close()

    def debug_output(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def wait_listening(self):
        """Waits for the published port (there is no prompt in service mode) and connects."""
        end = time.monotonic() + DEADLINE
        while True:
            port = self.port or published_port()
            if port:
                try:
                    self.port = port
                    return Client(port)
                except ConnectionRefusedError:
                    pass
            if time.monotonic() > end or self.proc.poll() is not None:
                raise AssertionError("the service never listened")
            time.sleep(0.01)


# What a service manager hands its services; a test that wants one sets it itself.
SERVICE_MANAGER_VARIABLES = ["KELDA_SERVICE_NAME", "NOTIFY_SOCKET", "INVOCATION_ID", "JOURNAL_STREAM"]


def run(args, argv0=None, env=None):
    full_env = dict(os.environ)
    for name in SERVICE_MANAGER_VARIABLES:
        full_env.pop(name, None)
    full_env.update(env or {})
    p = subprocess.run([argv0 or BINARY] + args, executable=BINARY, env=full_env, capture_output=True,
                       timeout=DEADLINE, stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout.decode(), p.stderr.decode()


class ConsoleService(unittest.TestCase):
    """One service in console mode for all tests of the class."""

    @classmethod
    def setUpClass(cls):
        cls.program = Program(["-console"]).started()

    @classmethod
    def tearDownClass(cls):
        cls.program.input(b"exit\n")
        code, out = cls.program.finish()
        assert code == 0 and out.endswith("Close client program \n"), (code, out)

    def client(self):
        c = Client(self.program.port)
        self.addCleanup(c.close)
        return c

    def expect_response(self, client, msg_type, seq, size):
        got_type, kind, data = client.message()
        self.assertEqual((msg_type, KIND_RESPONSE, size, seq), (got_type, kind, len(data), struct.unpack_from("<I", data, 16)[0]))
        return struct.unpack_from("<I", data, 20)[0], data

    def expect_alive(self, client, seq=900):
        """The next message on the connection answers a VERSION sent now: nothing else was
        queued before it, and the connection is open."""
        client.send(request(VERSION, seq))
        self.expect_response(client, VERSION, seq, 96)


class Protocol(ConsoleService):
    def test_version_answers_protocol_2_and_an_empty_description(self):
        c = self.client()
        c.send(request(VERSION, 7))
        status, data = self.expect_response(c, VERSION, 7, 96)
        self.assertEqual((0, 2, 0), (status,) + struct.unpack_from("<II", data, 24))
        self.assertEqual(b"\0" * 64, data[32:96])

    def test_service_mode_takes_1_and_2_only(self):
        for mode, status in [(1, 0), (2, 0), (3, 1), (0, 1), (0xFFFFFFFF, 1)]:
            c = self.client()
            c.send(request(SERVICEMODE, 11, struct.pack("<I", mode)))
            self.assertEqual(status, self.expect_response(c, SERVICEMODE, 11, 24)[0], mode)

    def test_service_mode_without_its_mode_field_is_refused(self):
        c = self.client()
        c.send(request(SERVICEMODE, 12))
        self.assertEqual(1, self.expect_response(c, SERVICEMODE, 12, 24)[0])
        self.expect_alive(c)

    def test_device_list_of_a_notification_connection_ends_with_the_marker(self):
        c = self.client()
        c.send(request(SERVICEMODE, 20, struct.pack("<I", 1)))
        self.expect_response(c, SERVICEMODE, 20, 24)
        c.send(request(DEVICELIST, 21))
        self.assertEqual(0, self.expect_response(c, DEVICELIST, 21, 24)[0])
        msg_type, kind, data = c.message()
        self.assertEqual((DEVICEADD, KIND_INDICATION, 488), (msg_type, kind, len(data)))
        self.assertEqual(b"\0" * (488 - 16), data[16:], "every field of the end-of-list marker is zero")
        self.expect_alive(c)

    def test_device_list_of_other_connections_has_no_marker(self):
        # mode 3 is refused, so that connection stays in mode 0
        for modes in [[], [2], [3]]:
            c = self.client()
            for mode in modes:
                c.send(request(SERVICEMODE, 30, struct.pack("<I", mode)))
                self.expect_response(c, SERVICEMODE, 30, 24)
            c.send(request(DEVICELIST, 31))
            self.assertEqual(0, self.expect_response(c, DEVICELIST, 31, 24)[0])
            self.expect_alive(c)

    def test_unsupported_types_answer_status_8_in_their_own_type(self):
        c = self.client()
        for msg_type in [0, 3, 7, 55, 0xFFFFFFFF]:
            c.send(request(msg_type, 40 + (msg_type & 0xFF), b"\0" * 8))
            self.assertEqual(8, self.expect_response(c, msg_type, 40 + (msg_type & 0xFF), 24)[0], msg_type)

    def test_connection_requests_without_a_phone(self):
        c = self.client()
        cases = [
            ("TCP operation 3 is not supported", connection_open(50, b"phone-1", 3, 6), 6),
            ("an unknown protocol", connection_open(51, b"phone-1", 1, 99), 6),
            ("UDP operation 4 is not supported", connection_open(52, b"phone-1", 4, 17), 6),
            ("UDP operation 3 passes, no such device", connection_open(53, b"phone-1", 3, 17), 1),
            ("TCP operation 2 passes, no such device", connection_open(54, b"phone-1", 2, 6), 1),
            ("a device id of 64 characters", connection_open(55, b"x" * 64, 1, 6), 1),
            ("without its connection parameter", request(CONNECTIONOPEN, 56, b"\0" * 20), 1),
        ]
        for name, msg, status in cases:
            c.send(msg)
            got, data = self.expect_response(c, CONNECTIONOPEN, struct.unpack_from("<I", msg, 16)[0], 36)
            self.assertEqual(status, got, name)
            self.assertEqual(b"\0" * 12, data[24:36], name)
        c.send(request(CONNECTIONCLOSE, 60, b"phone-1".ljust(64, b"\0") + struct.pack("<I", 1000)))
        self.assertEqual(1, self.expect_response(c, CONNECTIONCLOSE, 60, 24)[0])
        c.send(request(CONNECTIONCLOSE, 61))
        self.assertEqual(1, self.expect_response(c, CONNECTIONCLOSE, 61, 24)[0])

    def test_state_dump_is_never_answered_and_reports_the_settings(self):
        c = self.client()
        for scope in [0, 1, 2, 3, 4]:
            # the scope stands where a request has its sequence
            c.send(struct.pack("<4sIIII", b"CONN", STATEDUMP, 20, KIND_REQUEST, scope))
        self.expect_alive(c)
        dump = self.program.debug_output()
        # the configured port 0, and the endpoint as bound
        self.assertIn("server address 127.0.0.1, server port 0,", dump)
        self.assertIn("endpoint 127.0.0.1:%d" % self.program.port, dump)
        self.assertIn("USB transfer sizes 262080 65520", dump)
        self.assertIn("window sizes 524288 262144 524288 262144", dump)
        self.assertIn("rule id counter 1000, connection id counter 1000", dump)
        self.assertIn("device list is empty", dump)

    def test_messages_that_get_no_answer(self):
        c = self.client()
        tag = b"com.example.app".ljust(256, b"\0")
        cases = [
            ("APPATTACH of 272 bytes", struct.pack("<4sIII", b"CONN", APPATTACH, 272, KIND_INDICATION) + tag),
            ("APPATTACH of 273 bytes", struct.pack("<4sIII", b"CONN", APPATTACH, 273, KIND_INDICATION) + tag + b"\0"),
            ("another indication", struct.pack("<4sIII", b"CONN", 99, 16, KIND_INDICATION)),
            ("a response from the client", struct.pack("<4sIIIII", b"CONN", VERSION, 24, KIND_RESPONSE, 5, 0)),
            ("an unknown kind", struct.pack("<4sIIII", b"CONN", VERSION, 20, 9, 6)),
            ("a request without its sequence", struct.pack("<4sIII", b"CONN", VERSION, 16, KIND_REQUEST)),
        ]
        for name, msg in cases:
            c.send(msg)
            self.expect_alive(c, seq=len(name))


    def test_the_bound_port_is_logged_and_published(self):
        self.assertEqual(self.program.port, published_port())
        with open(os.path.join(log_folder(), "ptsvc2-0.log"), encoding="utf-8") as f:
            self.assertIn("Listening on 127.0.0.1 port %d" % self.program.port, f.read())


class Framing(ConsoleService):
    def test_largest_message_is_read_whole(self):
        c = self.client()
        c.send(request(VERSION, 70, b"\xAB" * (4095 - 20)))
        self.expect_response(c, VERSION, 70, 96)
        self.expect_alive(c)

    def test_message_in_pieces_is_read_whole(self):
        c = self.client()
        msg = request(VERSION, 71) + request(SERVICEMODE, 72, struct.pack("<I", 2))
        for i in range(0, len(msg), 5):
            c.send(msg[i:i + 5])
        self.expect_response(c, VERSION, 71, 96)
        self.assertEqual(0, self.expect_response(c, SERVICEMODE, 72, 24)[0])

    def test_bad_header_closes_that_client_only(self):
        bystander = self.client()
        cases = [
            ("size 4096", request(VERSION, 80, b"\0" * (4096 - 20))),
            ("size 12", struct.pack("<4sII", b"CONN", VERSION, 12)),
            ("size 15", struct.pack("<4sII", b"CONN", VERSION, 15) + b"\0" * 3),
            ("wrong magic", struct.pack("<4sIIII", b"CONX", VERSION, 20, KIND_REQUEST, 81)),
            ("garbage before the magic", b"\x00\x01GET " + request(VERSION, 82)),
        ]
        for name, msg in cases:
            c = self.client()
            c.send(msg)
            self.assertTrue(c.closed(), name)
            self.expect_alive(bystander, seq=83)

    def test_accept_error_is_logged_and_accepting_goes_on(self):
        # accept() fails three times, as when the process runs out of descriptors: each
        # failure is logged, and the client that waits is served once accepting works again.
        program = Program(["-console"], env={"LD_PRELOAD": ACCEPT_FAULT, "KELDA_TEST_ACCEPT_FAILURES": "3",
                                             "ASAN_OPTIONS": os.environ.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"})
        self.addCleanup(program.close)
        program.started()
        c = Client(program.port)
        self.addCleanup(c.close)
        c.send(request(VERSION, 95))
        self.assertEqual((VERSION, KIND_RESPONSE), c.message()[:2])
        self.assertEqual(3, program.debug_output().count("Accept failed: Too many open files"))
        program.input(b"exit\n")
        self.assertEqual(0, program.finish()[0])

    def test_stop_closes_every_client(self):
        program = Program(["-console"]).started()
        clients = [Client(program.port) for _ in range(3)]
        clients[0].send(request(SERVICEMODE, 90, struct.pack("<I", 1)))
        clients[0].message()
        program.input(b"exit\n")
        for c in clients:
            self.assertTrue(c.closed())
            c.close()
        code, out = program.finish()
        self.assertEqual(0, code)
        self.assertTrue(out.endswith("Close client program \n"), out)


class CommandLine(unittest.TestCase):
    def test_version_prints_the_name_after_the_last_slash(self):
        for argv0, name in [(None, "pontisvc"), ("/opt/x/y/pontisvc", "pontisvc"),
                            ("C:\\Program Files\\pontisvc.exe", "C:\\Program Files\\pontisvc.exe")]:
            code, out, _ = run(["-version"], argv0=argv0)
            self.assertEqual((0, "%s version : 2.17.17.0\n" % name), (code, out))

    def test_usage_text(self):
        for args in [["-help"], ["-VERSION"], ["-service"], ["-SERVICE"], ["--console"], ["anything", "-console"]]:
            self.assertEqual((0, USAGE), run(args)[:2], args)

    def test_unknown_run_option_does_nothing(self):
        self.assertEqual((0, ""), run(["-service", "-restart"])[:2])

    def test_without_arguments_outside_a_service_manager(self):
        # ERROR_FAILED_SERVICE_CONTROLLER_CONNECT (1063) as an 8-bit exit code
        self.assertEqual(1063 & 0xFF, run([])[0])

    @unittest.skipIf(os.path.isdir("/run/systemd/system"), "systemd runs here: installing would change this user's units")
    def test_install_where_no_systemd_runs(self):
        code, out, _ = run(["-SERVICE", "-Install"])
        self.assertEqual(50, code)
        self.assertTrue(out.startswith("CreateService Failed 00000032\n"), out)
        self.assertIn('run the service with "pontisvc -console"', out)

    def test_uninstall_of_a_service_that_is_not_installed(self):
        self.assertEqual((1060 & 0xFF, "OpenService Failed 00000424\n"), run(["-service", "-uninstall"])[:2])

    def test_start_and_stop_report_when_the_starter_is_missing(self):
        alone = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, alone)
        copy = os.path.join(alone, "pontisvc")
        shutil.copy(BINARY, copy)
        for option in ["-start", "-stop"]:
            p = subprocess.run([copy, "-service", option], capture_output=True, timeout=DEADLINE)
            self.assertEqual((2, "Start Failed 00000002\n"), (p.returncode, p.stdout.decode()), option)

    def test_stop_of_a_service_that_does_not_run(self):
        # the starter's failure is this program's, with its reason on stderr
        code, out, err = run(["-service", "-STOP"])
        self.assertEqual((2, ""), (code, out))
        self.assertIn("kelda-net: stop pontisvc failed: no such service is installed or running", err)

    def test_console_ends_on_a_line_that_contains_exit(self):
        program = Program(["-CONSOLE"])
        program.read_until(b'type "exit" for exit the program\n')
        program.input(b"hello\nplease exit now\n")
        self.assertEqual((0, 'type "exit" for exit the program\nClose client program \n'), program.finish())

    def test_console_stops_on_end_of_input_and_on_a_line_too_long(self):
        for data in [b"", b"x" * 127 + b"\n" + b"y" * 128 + b"\nexit\n"]:
            program = Program(["-console"])
            program.read_until(b'type "exit" for exit the program\n')
            program.input(data)
            self.assertEqual((0, 'type "exit" for exit the program\n'), program.finish(), data[:10])

    def test_exit_codes_and_streams(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            port = taken.getsockname()[1]
            cases = [
                ("no argument, outside a service manager", [], {}, 1063 & 0xFF, "",
                 "pontisvc: not started by the service manager"),
                ("--help", ["--help"], {}, 0, USAGE, ""),
                ("--version", ["--version"], {}, 0, "pontisvc version : 2.17.17.0\n", ""),
                ("an unknown switch prints the usage text as the system always did", ["--bogus"], {}, 0, USAGE, ""),
                ("a taken port", ["-console"], {"KELDA_PONTIS_PORT": str(port)}, 1, "",
                 "pontisvc: port %d is in use\n" % port),
            ]
            for name, args, env, code, out, err in cases:
                got = run(args, env=env)
                self.assertEqual((code, out), got[:2], name)
                if err:
                    self.assertIn(err, got[2], name)
                else:
                    self.assertEqual("", got[2], name)

    def test_failed_start_exits_non_zero(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen(1)
            program = Program(["-console"], port=taken.getsockname()[1])
            code, out = program.finish()
        self.assertNotEqual(0, code)
        self.assertEqual("", out)


class ServiceMode(unittest.TestCase):
    def start_service(self):
        program = Program([], env={"KELDA_SERVICE_NAME": "pontisvc"})
        self.addCleanup(program.close)
        c = program.wait_listening()
        self.addCleanup(c.close)
        c.send(request(VERSION, 5))
        self.assertEqual(VERSION, c.message()[0])
        return program, c

    def log_lines(self):
        with open(os.path.join(log_folder(), "ptsvc2-0.log"), encoding="utf-8") as f:
            return f.read()

    def test_stop_by_net_stop_and_by_the_manager_signal(self):
        for how in ["net stop", "SIGTERM"]:
            program, c = self.start_service()
            pid_file = os.path.join(run_folder(), "pontisvc.pid")
            with open(pid_file) as f:
                self.assertEqual(program.proc.pid, int(f.read()))
            self.assertTrue(os.path.exists(os.path.join(run_folder(), "pontisvc.sock")))
            if how == "net stop":
                self.assertEqual((0, "The pontisvc service was stopped.\n"), run(["-service", "-stop"])[:2])
            else:
                program.proc.send_signal(signal.SIGTERM)
            self.assertEqual(0, program.proc.wait(timeout=DEADLINE), how)
            self.assertTrue(c.closed(), how)
            self.assertFalse(os.path.exists(pid_file), how)
            log = self.log_lines()
            start = log.rfind("ServiceMain Start")
            stop = log.find("SERVICE_CONTROL_STOP", start)
            end = log.find("ServiceMain End", stop)
            self.assertTrue(0 <= start < stop < end, log)
            self.assertIn("[PTSVC\t][", log)

    def test_readiness_and_stop_reach_the_service_manager(self):
        # systemd's notification socket, played by the test
        path = os.path.join(os.environ["KELDA_ROOT"], "notify.sock")
        with socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM) as notify:
            notify.bind(path)
            notify.settimeout(DEADLINE)
            program = Program([], env={"KELDA_SERVICE_NAME": "pontisvc", "NOTIFY_SOCKET": path})
            self.addCleanup(program.close)
            self.assertEqual(b"READY=1", notify.recv(4096))
            # ready means listening: the port is published and answers
            c = Client(published_port())
            self.addCleanup(c.close)
            c.send(request(VERSION, 3))
            self.assertEqual(VERSION, c.message()[0])
            program.proc.send_signal(signal.SIGTERM)
            self.assertEqual(b"STOPPING=1", notify.recv(4096))
            self.assertEqual(0, program.proc.wait(timeout=DEADLINE))

    def test_second_service_instance_is_refused(self):
        program, _ = self.start_service()
        code, _, _ = run([], env={"KELDA_SERVICE_NAME": "pontisvc", "KELDA_PONTIS_PORT": "0"})
        self.assertEqual(1056 & 0xFF, code)  # ERROR_SERVICE_ALREADY_RUNNING
        self.assertEqual((0, "The pontisvc service was stopped.\n"), run(["-service", "-stop"])[:2])
        self.assertEqual(0, program.proc.wait(timeout=DEADLINE))


class Run(unittest.TestCase):
    """tools/run.sh, what `make run` starts, on the build folder of the program under test."""

    def start(self, stdin):
        env = dict(os.environ, KELDA_PONTIS_PORT="0")
        for name in SERVICE_MANAGER_VARIABLES:
            env.pop(name, None)
        proc = subprocess.Popen(["/bin/sh", RUN_SCRIPT, os.path.dirname(os.path.dirname(BINARY))], stdin=stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, start_new_session=True)
        self.addCleanup(self.end, proc)
        self.out = b""
        self.read_until(proc, b"Ctrl-C stops them all.\n")
        self.assertIn(b"Started: pontisvc, the connectivity service, in console mode (pid ", self.out)
        pid = int(self.out.split(b"in console mode (pid ")[1].split(b")")[0])
        end = time.monotonic() + DEADLINE
        while not published_port():
            self.assertLess(time.monotonic(), end, "the service never listened")
            time.sleep(0.01)
        c = Client(published_port())
        c.send(request(VERSION, 1))
        self.assertEqual(VERSION, c.message()[0])
        c.close()
        return proc, pid

    def end(self, proc):
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        proc.stdout.close()

    def read_until(self, proc, text):
        self.out = read_until(proc.stdout, self.out, text)

    def assert_gone(self, pid):
        with self.assertRaises(ProcessLookupError):
            os.kill(pid, 0)
        self.assertIsNone(published_port(), "the service stopped cleanly")

    def test_ctrl_c_stops_everything_and_exits_0(self):
        proc, pid = self.start(subprocess.DEVNULL)
        os.killpg(proc.pid, signal.SIGINT)  # what the terminal does on Ctrl-C
        self.assertEqual(0, proc.wait(timeout=DEADLINE))
        self.read_until(proc, b"Stopped.\n")
        self.assert_gone(pid)

    def test_exit_typed_at_the_terminal_stops_the_service(self):
        terminal, slave = pty.openpty()
        self.addCleanup(os.close, terminal)
        proc, pid = self.start(slave)
        os.close(slave)
        os.write(terminal, b"exit\n")
        self.assertEqual(0, proc.wait(timeout=DEADLINE))
        self.read_until(proc, b"Every program has ended.\n")
        self.assertIn(b"Close client program \n", self.out)
        self.assert_gone(pid)


def main():
    global BINARY, ACCEPT_FAULT
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--accept-fault", required=True)
    parser.add_argument("suite")
    args = parser.parse_args()
    BINARY = os.path.abspath(args.binary)
    ACCEPT_FAULT = os.path.abspath(args.accept_fault)
    unittest.main(argv=[sys.argv[0], args.suite], verbosity=2)


if __name__ == "__main__":
    main()
