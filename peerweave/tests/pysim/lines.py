"""Command lines from standard input for scripts that also poll sockets: the descriptor is
read directly, so that no line waits in a buffer that the poll cannot see."""
import os


class StdinLines:
    def __init__(self):
        self.pending = b""
        self.ended = False

    def read(self):
        """The complete lines that have arrived (an empty list after the end of input)."""
        chunk = os.read(0, 65536)
        if not chunk:
            self.ended = True
        self.pending += chunk
        *lines, self.pending = self.pending.split(b"\n")
        return [line.decode() for line in lines]
