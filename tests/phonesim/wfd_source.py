#!/usr/bin/python3
# The simulated phone as the source of a Wi-Fi Display session, written from the RTSP exchange
# (M1 to M7, keep-alives, the TEARDOWN trigger) and the RTP/RTCP byte layouts of RFC 3550,
# never from the PC's code. It listens on 127.0.0.1, prints "PORTS <rtsp> <rtcp>" (the RTCP
# port is where the sink's receiver reports are to go), takes one sink, and checks every
# message the sink sends byte for byte against the texts the sink must send.
#
#   --writes coalesced   several of the phone's messages in one write where the exchange allows
#   --writes split       every message in small pieces
#   --silent             accept the connection and say nothing
#   --stream SECONDS     after PLAY, stream an ffmpeg test pattern through a relay that drops
#                        every 10th datagram and swaps one pair, to the sink's RTP port
#   --audio              the stream carries an AAC sine tone beside the picture, and an I picture
#                        every 30
#   --size WxH           the test pattern's size (1920x1080)
#   --lossless           the relay forwards every datagram in order
#   --scramble-key HEX   ask for scrambling and XOR the payload (bytes 12 on) with the key's
#                        upper-case hexadecimal text
#   --ts-record FILE     the payloads forwarded, in the order sent
#
# Output lines: "MISMATCH <expected> <got>" (then exit 1), "STREAM key=value ...", "REPORT
# key=value ..." (one per receiver report, decoded), "RESULT OK".
import argparse
import os
import re
import select
import socket
import struct
import subprocess
import sys
import threading
import time

UA = "WYQ-WDH/VND-DAREF"
URL = "rtsp://127.0.0.1/wfd1.0/streamid=0"
SESSION = "6B8B4567"
DEADLINE = 20.0


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def fields(values):
    return " ".join("%s=%s" % (k, v) for k, v in values.items())


def fail(expected, got):
    say("MISMATCH %r %r" % (expected, got))
    sys.exit(1)


class Peer:
    def __init__(self, conn, writes):
        self.conn = conn
        self.writes = writes
        self.buf = b""
        conn.settimeout(DEADLINE)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def send(self, *messages):
        data = "".join(messages).encode()
        if self.writes == "split":
            step = 1
            for text in messages:
                raw = text.encode()
                i = 0
                while i < len(raw):
                    self.conn.sendall(raw[i:i + step])
                    i += step
                    step = step % 7 + 1
                    time.sleep(0.002)
        else:
            self.conn.sendall(data)

    def read_message(self):
        while b"\r\n\r\n" not in self.buf:
            chunk = self.conn.recv(4096)
            if not chunk:
                return None
            self.buf += chunk
        head, _, rest = self.buf.partition(b"\r\n\r\n")
        m = re.search(rb"(?im)^content-length:\s*(\d+)", head)
        length = int(m.group(1)) if m else 0
        while len(rest) < length:
            chunk = self.conn.recv(4096)
            if not chunk:
                return None
            rest += chunk
        message = head + b"\r\n\r\n" + rest[:length]
        self.buf = rest[length:]
        return message.decode("latin-1")

    def expect(self, text):
        got = self.read_message()
        if got != text:
            fail(text, got)
        return got


def request(method, uri, cseq, headers=(), body=""):
    lines = ["%s %s RTSP/1.0" % (method, uri), "CSeq: %d" % cseq]
    lines += list(headers)
    if body:
        lines += ["Content-Type: text/parameters", "Content-Length: %d" % len(body)]
    return "\r\n".join(lines) + "\r\n\r\n" + body


def ok(cseq, headers=()):
    return "\r\n".join(["RTSP/1.0 200 OK", "CSeq: %d" % cseq] + list(headers)) + "\r\n\r\n"


def capability_answer(cseq, rtp_port, uibc_port):
    body = ("wfd_audio_codecs: LPCM 00000003 00, AAC 0000000F 00\r\n"
            "wfd_video_formats: 02 00 02 04 0001DEFF 157C7FFF 00000FFF 00 0000 0000 00 none none\r\n"
            "wfd_client_rtp_ports: RTP/AVP/UDP;unicast %d 0 mode=play\r\n"
            "wfd_uibc_capability: input_category_list=GENERIC;generic_cap_list=Keyboard, SingleTouch;"
            "hidc_cap_list=none;port=%d\r\n\r\n") % (rtp_port, uibc_port)
    return ("RTSP/1.0 200 OK\r\nCSeq: %d\r\nContent-Type: text/parameters\r\nContent-Length: %d\r\n\r\n%s"
            % (cseq, len(body), body))


def decode_report(data):
    """An RTCP compound packet of one receiver report (RFC 3550 6.4.2) and one SDES (6.5)."""
    out = {"valid": 0}
    if len(data) < 32:
        return out
    b0, pt, length = struct.unpack_from("!BBH", data, 0)
    if b0 >> 6 != 2 or pt != 201 or (b0 & 0x1F) != 1:
        return out
    rr_bytes = (length + 1) * 4
    sender, source, word, ext_max, jitter, lsr, dlsr = struct.unpack_from("!IIIIIII", data, 4)
    fraction = word >> 24
    cumulative = word & 0xFFFFFF
    if cumulative & 0x800000:
        cumulative -= 0x1000000
    out.update(sender_ssrc=sender, source_ssrc=source, fraction=fraction, cumulative=cumulative,
               ext_max=ext_max, jitter=jitter, lsr=lsr, dlsr=dlsr)
    sdes = data[rr_bytes:]
    if len(sdes) < 8:
        return out
    s0, spt, slength = struct.unpack_from("!BBH", sdes, 0)
    if s0 >> 6 != 2 or spt != 202 or (s0 & 0x1F) != 1 or (slength + 1) * 4 != len(sdes):
        return out
    (chunk_ssrc,) = struct.unpack_from("!I", sdes, 4)
    i = 8
    cname = None
    while i < len(sdes) and sdes[i] != 0:
        item, n = sdes[i], sdes[i + 1]
        if item == 1:
            cname = sdes[i + 2:i + 2 + n].decode("utf-8", "replace")
        i += 2 + n
    padding_ok = all(x == 0 for x in sdes[i:]) and i < len(sdes)
    out.update(chunk_ssrc=chunk_ssrc, valid=int(padding_ok and chunk_ssrc == sender), bytes=len(data),
               cname=cname)
    return out


class Relay:
    """ffmpeg's RTP into the sink, dropping every 10th datagram and sending one pair swapped."""

    def __init__(self, sink_rtp_port, rtcp_sock, key_text, record_path, size="1920x1080", audio=False,
                 lossless=False):
        self.lossless = lossless
        self.size = size
        self.audio = audio
        self.sink = ("127.0.0.1", sink_rtp_port)
        self.rtcp = rtcp_sock
        self.key = key_text.encode() if key_text else b""
        self.record = open(record_path, "wb") if record_path else None
        self.rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rx.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4 << 20)
        self.rx.bind(("127.0.0.1", 0))
        self.rx_rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.rx_rtcp.bind(("127.0.0.1", 0))
        self.tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.tx.bind(("127.0.0.1", 0))
        self.reports = []
        self.index = 0
        self.held = None
        self.ssrc = None
        self.dropped = []
        self.forwarded_ext = []
        self.cycles = 0
        self.last_seq = None
        self.stop = False

    def extend(self, seq):
        if self.last_seq is not None and seq < self.last_seq and self.last_seq - seq > 30000:
            self.cycles += 1
        self.last_seq = seq
        return self.cycles * 65536 + seq

    def scramble(self, datagram):
        if not self.key:
            return datagram
        # Byte i (from 12 on) XOR key byte i modulo the key's length, as one big-number XOR.
        n = len(datagram) - 12
        repeat = self.key * ((len(datagram) // len(self.key)) + 2)
        stream = repeat[12 % len(self.key):12 % len(self.key) + n]
        body = int.from_bytes(datagram[12:], "big") ^ int.from_bytes(stream, "big")
        return datagram[:12] + body.to_bytes(n, "big")

    def forward(self, datagram, ext):
        self.forwarded_ext.append(ext)
        if self.record:
            self.record.write(datagram[12:])
        self.tx.sendto(self.scramble(datagram), self.sink)

    def on_rtp(self, datagram):
        if len(datagram) < 12:
            return
        seq, ssrc = struct.unpack_from("!H", datagram, 2)[0], struct.unpack_from("!I", datagram, 8)[0]
        self.ssrc = ssrc
        ext = self.extend(seq)
        i = self.index
        self.index += 1
        if self.lossless:
            self.forward(datagram, ext)
            return
        if i % 10 == 9:
            self.dropped.append(ext)
            return
        if i == 4:
            self.held = (datagram, ext)
            return
        self.forward(datagram, ext)
        if i == 5 and self.held:
            self.forward(*self.held)
            self.held = None

    def run(self):
        while not self.stop:
            ready, _, _ = select.select([self.rx, self.rx_rtcp, self.rtcp], [], [], 0.05)
            for s in ready:
                data, _ = s.recvfrom(65536)
                if s is self.rx:
                    self.on_rtp(data)
                elif s is self.rtcp:
                    report = decode_report(data)
                    self.reports.append(report)
                    say("REPORT " + fields(report))

    def stream(self, seconds):
        thread = threading.Thread(target=self.run)
        thread.start()
        cmd = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i",
               "testsrc2=size=%s:rate=30" % self.size]
        if self.audio:
            cmd += ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"]
        cmd += ["-t", str(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                "-b:v", "4M", "-maxrate", "4M", "-bufsize", "2M"]
        if self.audio:
            cmd += ["-g", "30", "-c:a", "aac", "-ac", "2", "-ar", "48000"]
        cmd += ["-f", "rtp_mpegts",
                "rtp://127.0.0.1:%d?rtcpport=%d" % (self.rx.getsockname()[1], self.rx_rtcp.getsockname()[1])]
        subprocess.run(cmd, check=True, timeout=seconds * 6 + 30)
        # Until a report covers the last datagram forwarded (at most a few seconds).
        last = max(self.forwarded_ext) if self.forwarded_ext else -1
        end = time.time() + 5
        while time.time() < end:
            if any(r.get("ext_max") == last for r in self.reports[-2:]):
                time.sleep(1.2)  # and one more report for an interval with nothing lost
                break
            time.sleep(0.05)
        self.stop = True
        thread.join()
        if self.record:
            self.record.close()
        # What never reached the relay is lost to the sink as well as what it dropped.
        seen = set(self.forwarded_ext)
        first = min(seen) if seen else 0
        lost = [e for e in range(first, last + 1) if e not in seen]
        say("STREAM " + fields({"ssrc": self.ssrc, "first_forwarded": first, "max_forwarded": last,
                                "forwarded": len(self.forwarded_ext),
                                "dropped": ",".join(str(d) for d in lost),
                                "not_received": len(lost) - len([d for d in self.dropped if d <= last])}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--writes", choices=["coalesced", "split"], default="coalesced")
    ap.add_argument("--silent", action="store_true")
    ap.add_argument("--stream", type=int, default=0)
    ap.add_argument("--audio", action="store_true")
    ap.add_argument("--size", default="1920x1080")
    ap.add_argument("--lossless", action="store_true")
    ap.add_argument("--scramble-key", default="")
    ap.add_argument("--ts-record", default="")
    args = ap.parse_args()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    rtcp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rtcp.bind(("127.0.0.1", 0))
    rtsp_port = listener.getsockname()[1]
    say("PORTS %d %d" % (rtsp_port, rtcp.getsockname()[1]))
    listener.settimeout(DEADLINE)

    if args.silent:
        # The sink's three tries are taken and left without a word until it closes them.
        for n in range(1, 4):
            conn, _ = listener.accept()
            say("ACCEPTED %d" % n)
            conn.settimeout(DEADLINE)
            while conn.recv(4096):
                pass
            conn.close()
        return

    conn, _ = listener.accept()
    peer = Peer(conn, args.writes)

    # M1, M2
    peer.send(request("OPTIONS", "*", 1, ["Require: org.wfa.wfd1.0"]))
    peer.expect("RTSP/1.0 200 OK\r\nCSeq: 1\r\nDate: Fri Jan  2 16:19:00 1970\r\n"
                "Public: org.wfa.wfd1.0, GET_PARAMETER, SET_PARAMETER\r\n\r\n")
    peer.expect("OPTIONS rtsp://127.0.0.1:%d RTSP/1.0\r\nCSeq: 2\r\nUser-Agent: %s\r\n\r\n" % (rtsp_port, UA))
    # M3, with the answer to M2 in the same write
    m3 = request("GET_PARAMETER", "rtsp://localhost/wfd1.0", 2, body=(
        "wfd_video_formats\r\nwfd_audio_codecs\r\nwfd_client_rtp_ports\r\nwfd_uibc_capability\r\n"))
    peer.send(ok(2, ["Public: org.wfa.wfd1.0, SETUP, TEARDOWN, PLAY, PAUSE, GET_PARAMETER, SET_PARAMETER"]), m3)
    answer = peer.read_message()
    m = re.search(r"wfd_client_rtp_ports: RTP/AVP/UDP;unicast (\d+) 0", answer or "")
    if not m:
        fail("a capability answer", answer)
    rtp_port = int(m.group(1))
    if answer != capability_answer(2, rtp_port, 5000):
        fail(capability_answer(2, rtp_port, 5000), answer)

    # M4 and the SETUP trigger (M5) in one write
    scramble = "enable" if args.scramble_key else "disable"
    m4 = request("SET_PARAMETER", "rtsp://localhost/wfd1.0", 3, body=(
        "wfd_audio_codecs: AAC 00000001 00\r\n"
        "wfd_video_formats: 00 00 02 04 00000080 00000000 00000000 00 0000 0000 00 none none\r\n"
        "wfd_presentation_url: %s none\r\n"
        "wfd_client_rtp_ports: RTP/AVP/UDP;unicast 19000 0 mode=play\r\n"
        "wfd_uibc_capability: input_category_list=GENERIC;generic_cap_list=Keyboard, SingleTouch;"
        "hidc_cap_list=none;port=7239\r\n"
        "wfd_uibc_setting: enable\r\n"
        "wfd_wyq_scramble: %s\r\n") % (URL, scramble))
    m5 = request("SET_PARAMETER", "rtsp://localhost/wfd1.0", 4, body="wfd_trigger_method: SETUP\r\n")
    peer.send(m4, m5)
    peer.expect(ok(3))
    peer.expect(ok(4))
    setup = peer.read_message()
    m = re.search(r"client_port=(\d+)-(\d+)", setup or "")
    if not m or int(m.group(1)) != rtp_port:
        fail("a SETUP for port %d" % rtp_port, setup)
    expected = ("SETUP %s RTSP/1.0\r\nCSeq: 5\r\nUser-Agent: %s\r\nTransport: RTP/AVP;unicast;client_port=%d-%d\r\n\r\n"
                % (URL, UA, rtp_port, int(m.group(2))))
    if setup != expected:
        fail(expected, setup)
    # M6 answer, then M7
    peer.send(ok(5, ["Session: %s;timeout=30" % SESSION,
                     "Transport: RTP/AVP/UDP;unicast;client_port=%d-%s;server_port=33000-33001"
                     % (rtp_port, m.group(2))]))
    peer.expect("PLAY %s RTSP/1.0\r\nCSeq: 6\r\nUser-Agent: %s\r\nSession: %s\r\n\r\n" % (URL, UA, SESSION))
    peer.send(ok(6, ["Session: %s;timeout=30" % SESSION, "Range: npt=now-"]))

    if args.stream:
        relay = Relay(rtp_port, rtcp, args.scramble_key.upper(), args.ts_record, args.size, args.audio,
                      args.lossless)
        relay.stream(args.stream)

    # Two keep-alives and the TEARDOWN trigger, in one write
    keep1 = request("GET_PARAMETER", "rtsp://localhost/wfd1.0", 7, ["Session: %s" % SESSION])
    keep2 = request("GET_PARAMETER", "rtsp://localhost/wfd1.0", 8, ["Session: %s" % SESSION])
    trigger = request("SET_PARAMETER", "rtsp://localhost/wfd1.0", 9, ["Session: %s" % SESSION],
                      body="wfd_trigger_method: TEARDOWN\r\n")
    peer.send(keep1, keep2, trigger)
    peer.expect(ok(7))
    peer.expect(ok(8))
    peer.expect(ok(9))
    peer.expect("TEARDOWN %s RTSP/1.0\r\nCSeq: 100\r\nUser-Agent: %s\r\nSession: %s\r\n\r\n" % (URL, UA, SESSION))
    teardown = "TEARDOWN %s RTSP/1.0\r\nCSeq: 100\r\nUser-Agent: %s\r\nSession: %s\r\n\r\n" % (URL, UA, SESSION)
    peer.send(ok(100, ["Connection: close"]))
    # The sink closes its side; a player that ends the stream on its own tears it down once
    # more first, which is answered as well.
    rest = peer.read_message()
    if rest == teardown:
        say("TEARDOWN again")
        peer.send(ok(100, ["Connection: close"]))
        rest = peer.read_message()
    if rest is not None:
        fail(None, rest)
    say("RESULT OK")


if __name__ == "__main__":
    main()
