#!/usr/bin/python3
"""One simulated USB phone as a process, for tests written in C++: its folder under ROOT, and
an echo server that stands for the phone's port 15000 (the phone connects there on
TCPCONNECT) unless a PORT=LOCAL argument puts another server of the test's behind a port of the
phone (15000=41234: the phone's main channel is the one listening on 127.0.0.1:41234). Prints
"ready" once the phone listens, or at once with "unplugged", where the phone waits for "plug";
reads commands on its standard input: "plug" makes the phone arrive (prints "plugged"),
"remove" takes it away (prints "removed"). Each APPATTACH that the PC sends through the
service is printed as "appattach TAG".

    usb_phone_run.py ROOT [unplugged] [PORT=LOCAL ...]
"""
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import usb_phone  # noqa: E402


def echo(listener):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=lambda c=conn: [c.sendall(d) for d in iter(lambda: c.recv(65536), b"")],
                         daemon=True).start()


def main():
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=echo, args=(listener,), daemon=True).start()
    phone = usb_phone.UsbPhone(sys.argv[1])
    phone.port_map[15000] = listener.getsockname()[1]
    arguments = sys.argv[2:]
    plugged = "unplugged" not in arguments
    for mapping in (a for a in arguments if a != "unplugged"):
        remote, local = mapping.split("=")
        phone.port_map[int(remote)] = int(local)

    def heard(_, msg):
        if msg.type == usb_phone.APPATTACH and msg.kind == usb_phone.KIND_INDICATION:
            print("appattach " + msg.data[16:272].split(b"\0", 1)[0].decode("utf-8", "replace"), flush=True)

    phone.on_message = heard
    if plugged:
        phone.start()
    print("ready", flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "plug":
            phone.start()
            print("plugged", flush=True)
        elif command == "remove":
            phone.remove()
            print("removed", flush=True)


if __name__ == "__main__":
    main()
