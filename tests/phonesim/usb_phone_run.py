#!/usr/bin/python3
"""One simulated USB phone as a process, for tests written in C++: its folder under ROOT, and
an echo server that stands for the phone's port 15000 (the phone connects there on
TCPCONNECT) unless a PORT=LOCAL argument puts another server of the test's behind a port of the
phone (15000=41234: the phone's main channel is the one listening on 127.0.0.1:41234). Prints
"ready" once the phone listens; reads commands on its standard input: "remove" takes the phone
away (prints "removed").

    usb_phone_run.py ROOT [PORT=LOCAL ...]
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
    for mapping in sys.argv[2:]:
        remote, local = mapping.split("=")
        phone.port_map[int(remote)] = int(local)
    phone.start()
    print("ready", flush=True)
    for line in sys.stdin:
        if line.strip() == "remove":
            phone.remove()
            print("removed", flush=True)


if __name__ == "__main__":
    main()
