#!/usr/bin/python3
"""A scripted telnet caller for trying the door under a real BBS.

It speaks enough telnet to be taken for a terminal (its type, an 80x25
window, the server's echo), keeps what it is sent on an 80x25 screen decoded
as its own charset would be (UTF-8 or code page 437), and answers the
cursor-position questions BBSes ask while they guess a caller's terminal.
Each step of a visit waits for the words it expects and fails with the
screen shown when they do not come.
"""

import codecs
import select
import socket
import sys
import time

import pyte

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
ECHO, SGA, TTYPE, NAWS, BINARY = 1, 3, 24, 31, 0


class Failed(Exception):
    pass


class _Screen(pyte.Screen):
    def __init__(self, caller, columns, rows):
        super().__init__(columns, rows)
        self._caller = caller

    def write_process_input(self, data):
        self._caller.send(data.encode("ascii"))


# BBSes send a few moves with more parameters than the standard's (Esc[0;1D,
# say); a terminal uses the first and ignores the rest.
def _first_parameters_only(name, keep):
    plain = getattr(pyte.Screen, name)

    def method(self, *params, **options):
        if options.pop("private", False) and name == "set_margins":
            return None  # Esc[?...r restores private modes (xterm's), not the margins
        return plain(self, *params[:keep], **options)

    setattr(_Screen, name, method)


for _name in ("cursor_up", "cursor_down", "cursor_forward", "cursor_back", "cursor_up1", "cursor_down1",
              "cursor_to_column", "cursor_to_line", "insert_characters", "delete_characters", "erase_characters",
              "insert_lines", "delete_lines"):
    _first_parameters_only(_name, 1)
for _name in ("cursor_position", "set_margins"):
    _first_parameters_only(_name, 2)


class Caller:
    """One caller: `encoding` is "utf8" or "cp437", `term` the telnet
    terminal type it gives."""

    def __init__(self, port, encoding, term, host="127.0.0.1", name="caller"):
        self.name = name
        self.encoding = encoding
        self.term = term
        self.socket = socket.create_connection((host, port), timeout=10)
        self.screen = _Screen(self, 80, 25)
        self.stream = pyte.Stream(self.screen)
        self.decoder = codecs.getincrementaldecoder("utf-8" if encoding == "utf8" else "cp437")("replace")
        self.received = bytearray()
        self._pending = bytearray()
        self.closed = False

    # Telnet: what the server asks for, answered as a terminal would.
    def _command(self, verb, option):
        if verb == DO:
            if option in (TTYPE, NAWS, SGA, BINARY):
                self.socket.sendall(bytes([IAC, WILL, option]))
                if option == NAWS:
                    self.socket.sendall(bytes([IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE]))
            else:
                self.socket.sendall(bytes([IAC, WONT, option]))
        elif verb == WILL:
            reply = DO if option in (ECHO, SGA, BINARY) else DONT
            self.socket.sendall(bytes([IAC, reply, option]))

    def _subnegotiation(self, body):
        if len(body) >= 2 and body[0] == TTYPE and body[1] == 1:
            self.socket.sendall(bytes([IAC, SB, TTYPE, 0]) + self.term.encode() + bytes([IAC, SE]))

    def _feed(self, data):
        self._pending += data
        text = bytearray()
        i = 0
        buf = self._pending
        while i < len(buf):
            b = buf[i]
            if b != IAC:
                text.append(b)
                i += 1
                continue
            if i + 1 >= len(buf):
                break
            verb = buf[i + 1]
            if verb == IAC:
                text.append(IAC)
                i += 2
            elif verb in (DO, DONT, WILL, WONT):
                if i + 2 >= len(buf):
                    break
                self._command(verb, buf[i + 2])
                i += 3
            elif verb == SB:
                end = buf.find(bytes([IAC, SE]), i + 2)
                if end < 0:
                    break
                self._subnegotiation(buf[i + 2:end])
                i = end + 2
            else:
                i += 2
        self._pending = buf[i:]
        self.received += text
        self.stream.feed(self.decoder.decode(bytes(text)))

    def pump(self, seconds):
        """Reads what comes for `seconds`; returns False once the line is gone."""
        end = time.monotonic() + seconds
        while not self.closed:
            left = end - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.socket], [], [], left)
            if not ready:
                break
            try:
                data = self.socket.recv(65536)
            except OSError:
                data = b""
            if not data:
                self.closed = True
                break
            self._feed(data)
        return not self.closed

    def send(self, data):
        if isinstance(data, str):
            data = data.encode("utf-8" if self.encoding == "utf8" else "cp437")
        self.socket.sendall(data.replace(bytes([IAC]), bytes([IAC, IAC])))

    def line(self, row):
        return self.screen.display[row - 1].rstrip()

    def text(self):
        return "\n".join(row.rstrip() for row in self.screen.display)

    def wait(self, words, seconds=15):
        end = time.monotonic() + seconds
        while True:
            if words in self.text():
                return
            if time.monotonic() >= end or not self.pump(min(0.2, max(0.0, end - time.monotonic()))):
                if words in self.text():
                    return
                raise Failed(f"{self.name}: waited for {words!r}; the screen:\n{self.text()}")

    def step(self, keys, words, seconds=15):
        self.send(keys)
        self.wait(words, seconds)

    def hang_up(self):
        self.socket.close()
        self.closed = True


def main():
    # A quick look by hand: caller.py PORT utf8|cp437 TERM, then lines typed
    # are sent with CR and the screen is printed after each.
    port, encoding, term = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    caller = Caller(port, encoding, term)
    caller.pump(3)
    print(caller.text())
    for typed in sys.stdin:
        caller.send(typed.rstrip("\n") + "\r")
        caller.pump(2)
        print(caller.text())


if __name__ == "__main__":
    main()
