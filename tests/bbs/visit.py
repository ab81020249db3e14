#!/usr/bin/python3
"""Callers visit the door through a running BBS over telnet.

usage: visit.py enigma|magicka PORT GAME DIRECTORY

Each BBS is visited by a UTF-8 caller and a code page 437 caller, each
playing a game from the title to the quit (the bank, a fight, the entry in
NAME.DAT, back at the BBS's menu), and by a caller who hangs up mid-fight,
whose game must be gone within a second; Ω typed in the caller's own
encoding is Ω to the door. What the game cannot help (a BBS that loses a
hang-up) is printed as a finding, not failed on.
"""

import fcntl
import os
import re
import struct
import sys
import termios
import time

from caller import Caller, Failed

ENTER = "\r\0"  # what a telnet client sends for Enter


def game_pids(game):
    """The processes running this build of the game."""
    pids = set()
    for pid in os.listdir("/proc"):
        if pid.isdigit():
            try:
                if os.readlink(f"/proc/{pid}/exe") == game:
                    pids.add(pid)
            except OSError:
                pass
    return pids


def environment_of(pid):
    with open(f"/proc/{pid}/environ", "rb") as environ:
        pairs = [item.split(b"=", 1) for item in environ.read().split(b"\0") if b"=" in item]
    return {name.decode(): value.decode() for name, value in pairs}


def window_of(pid):
    """The rows and columns of the game's terminal."""
    terminal = os.open(f"/proc/{pid}/fd/0", os.O_RDONLY | os.O_NOCTTY)
    try:
        return struct.unpack("HHHH", fcntl.ioctl(terminal, termios.TIOCGWINSZ, b"\0" * 8))[:2]
    finally:
        os.close(terminal)


def wait_gone(game, pids, seconds):
    end = time.monotonic() + seconds
    while game_pids(game) & pids:
        if time.monotonic() >= end:
            return False
        time.sleep(0.02)
    return True


class Enigma:
    """ENiGMA½ as tests/bbs/run sets it up: callers log in, go to the
    doors menu and type the door's command."""

    name = "ENiGMA½"
    menu = "Doors Menu"
    terms = {"utf8": "vt100", "cp437": "xterm"}  # a utf8 door's set in its env, ENiGMA½'s own

    def __init__(self, port):
        self.port = port

    def call(self, user, encoding):
        caller = Caller(self.port, encoding, "xterm" if encoding == "utf8" else "ansi-bbs", name=user)
        caller.wait("lOGIN", 30)
        caller.step("\r", "PASSW")
        caller.send(user + "\r")
        caller.pump(0.5)
        caller.step("secret123\r", "smash your keyboard")
        # The welcome, and any achievement the login earned, each wait for a key.
        for _ in range(5):
            caller.send("\r")
            caller.pump(1.5)
            if "...cmd:" in caller.text():
                break
        caller.wait("...cmd:")
        caller.step("D\r", self.menu)
        return caller

    def door(self, caller, charset):
        caller.send(("KNUCKLE" if charset == "cp437" else "KNUCKLEUTF") + "\r")


class Magicka:
    """Magicka: a new account for each caller (its codepage set to UTF-8
    for a UTF-8 caller), then the doors menu and the door's hot key."""

    name = "Magicka"
    menu = "[Time Left"
    terms = {"cp437": None}  # started without TERM
    answers = [("login name:", None), ("first name:", "Caller"), ("last name:", None),
               ("e-mail address:", "caller@example.invalid"), ("located:", "Nowhere"),
               ("would you like", "secret123"), ("Correct? (Y/N)", "y"), ("quick login? (Y/N)", "n"),
               ("Scan for new mail?", "n"), ("Scan for new files?", "n"), ("any key", " ")]

    def __init__(self, port):
        self.port = port

    def call(self, user, encoding):
        caller = Caller(self.port, "cp437", "ansi-bbs", name=user)
        caller.wait("Login:>", 30)
        caller.step("new\r", "login name:")
        for _ in range(40):
            caller.pump(0.7)
            lines = [line for line in caller.text().split("\n") if line.strip()]
            if lines[-1].strip().startswith("[Time Left"):
                break
            for prompt, answer in self.answers:
                if prompt in lines[-1]:
                    answer = user if answer is None else answer
                    caller.send(answer if len(answer) == 1 else answer + "\r")
                    break
        else:
            raise Failed(f"{user}: no main menu after signing up:\n{caller.text()}")
        if encoding == "utf8":
            caller.step("S", "Codepage")
            caller.step("C", "UTF-8")
            caller.encoding = "utf8"
            caller.decoder = __import__("codecs").getincrementaldecoder("utf-8")("replace")
            caller.step("Q", self.menu)
        caller.step("D", self.menu)
        return caller

    def door(self, caller, charset):
        caller.send("K")


def to_main_menu(caller, name):
    caller.wait("(Press Return To Continue)", 20)
    caller.step(ENTER, "Well:)")
    caller.step("n" + ENTER, "Are you (M/F)?")
    caller.step("f", "What is your name:")
    caller.step(name + ENTER, "Well.... (Y/N)?")
    caller.step("y", "What is your password:")
    caller.step("pw" + ENTER, "Could you repeat that:")
    caller.step("pw" + ENTER, "<Press any key to Continue>")
    caller.step(" ", "║Knuckleboondock║")


def check(condition, what, caller):
    if not condition:
        raise Failed(f"{caller.name}: {what}; the screen:\n{caller.text()}")


def play(bbs, user, encoding, charset, game, directory):
    """A whole game: the boxes and the caller's charset, the bank, a fight,
    the quit with one whole entry in NAME.DAT, and the BBS's menu after."""
    caller = bbs.call(user, encoding)
    earlier = game_pids(game)
    bbs.door(caller, charset)
    to_main_menu(caller, user.capitalize())
    started = game_pids(game) - earlier
    check(len(started) == 1, f"one game started, not {len(started)}", caller)
    pid = started.pop()
    environment = environment_of(pid)
    check(environment.get("TERM") == bbs.terms[charset] and environment.get("KNUCKLEBOONDOCK_CHARSET") == charset,
          f"the door's TERM and charset ({environment.get('TERM')}, {environment.get('KNUCKLEBOONDOCK_CHARSET')})",
          caller)
    names = sorted(environment)
    print(f"{bbs.name}: the game's environment: "
          + (" ".join(names) if len(names) <= 10 else f"{len(names)} variables, the BBS's own among them")
          + f"; TERM {environment.get('TERM', 'unset')}; its terminal {window_of(pid)} (rows, columns)")
    check(caller.line(1) == "                                ╔═══════════════╗", "the title box", caller)
    check(caller.line(8) == "          ╔══════════════════╦══════════════════════╦═════════════════╗",
          "the menu's box", caller)
    check("[Ω]ttack God!!" in caller.text() and "║ [F]ight a Player║" in caller.text(), "the menu's words", caller)
    caller.step("b" + ENTER, "[R]ob The Bank")
    caller.step("d", "How much would you like to deposit:")
    caller.step("30" + ENTER, "Okay.")
    caller.step(" ", "You have: 30 in the Bank.")
    caller.step("q", "║Knuckleboondock║")
    caller.step("s" + ENTER, "Well... L, S, H, or Q?")
    caller.step("L", "Your command [A]?")
    caller.step("R" + ENTER, "")
    caller.pump(1)
    # A fight may be won, lost or run from: whichever, the game goes on or
    # ends by its own rules; the quit is tried from the main menu only.
    for _ in range(20):
        text = caller.text()
        if "Well:)" in text and "║Knuckleboondock║" in text:
            break
        if "Your command [A]?" in text:
            caller.send("A" + ENTER)
        elif "Continue" in text or "Press" in text:
            caller.send(" ")
        elif "L, S, H, or Q?" in text:
            caller.send("q")
        caller.pump(1)
    # REP reaches no caller through a BBS that gives every door one TERM.
    check(re.search(rb"\x1b\[[0-9]+b", bytes(caller.received)) is None, "no REP on the wire", caller)
    if "║Knuckleboondock║" in caller.text():
        before = entries(directory)
        caller.step("q" + ENTER, "Are you sure (Y/N)?")
        caller.send("y" + ENTER)
        caller.wait(bbs.menu, 20)
        after = entries(directory)
        check(after == before + 3, f"one whole entry in NAME.DAT ({before} lines, then {after})", caller)
        print(f"{bbs.name}: {user} ({encoding} caller, {charset} door): played and quit; one entry written")
    else:
        caller.wait(bbs.menu, 30)
        print(f"{bbs.name}: {user} ({encoding} caller, {charset} door): played; the fight ended the game")
    caller.hang_up()


def entries(directory):
    try:
        with open(os.path.join(directory, "NAME.DAT"), "rb") as name_dat:
            return name_dat.read().count(b"\n")
    except FileNotFoundError:
        return 0


def hang_up(bbs, user, encoding, charset, game, directory):
    """A caller hangs up mid-fight: the game goes within a second, writing
    nothing."""
    caller = bbs.call(user, encoding)
    earlier = game_pids(game)
    bbs.door(caller, charset)
    to_main_menu(caller, user.capitalize())
    started = game_pids(game) - earlier
    caller.step("s" + ENTER, "Well... L, S, H, or Q?")
    before = entries(directory)
    caller.hang_up()
    start = time.monotonic()
    if not wait_gone(game, started, 1.0):
        raise Failed(f"{bbs.name}: {user}'s game still runs a second after the hang-up")
    gone = time.monotonic() - start
    if entries(directory) != before:
        raise Failed(f"{bbs.name}: {user}'s hang-up wrote to NAME.DAT")
    print(f"{bbs.name}: {user} ({encoding} caller, {charset} door) hung up mid-game; the game went in {gone:.2f} s, "
          "nothing written")


def typed_omega(bbs, user, encoding, charset):
    """Ω typed in the caller's own encoding is Ω to the door, whichever
    charset it speaks: ENiGMA½ passes keys through unconverted, Magicka
    converts them."""
    caller = bbs.call(user, encoding)
    bbs.door(caller, charset)
    to_main_menu(caller, user.capitalize())
    caller.step("Ω" + ENTER, "You aren't strong enough to face god!!!")
    print(f"{bbs.name}: {user} ({encoding} caller, {charset} door) typed Ω and attacked god")
    caller.hang_up()


def rep_under_xterm(bbs):
    """A utf8 door left with ENiGMA½'s TERM=xterm sends REP to whoever
    calls, as the guide warns."""
    caller = bbs.call("caller2", "cp437")
    caller.send("KNUCKLEXTERM\r")
    to_main_menu(caller, "Rep")
    check(re.search(rb"\x1b\[[0-9]+b", bytes(caller.received)) is not None,
          "REP on the wire of a utf8 door given TERM=xterm", caller)
    print(f"{bbs.name}: a utf8 door given TERM=xterm sends REP to a code page 437 caller too")
    caller.hang_up()


def lost_hang_up(bbs, game):
    """Finding: two callers in ENiGMA½'s doors, and the first hangs up.
    ENiGMA½ leaves each running door's pseudo-terminal open in the doors it
    starts after it (an inherited descriptor), and listens once for any
    caller's disconnect: does the first game still end?"""
    earlier = game_pids(game)
    first = bbs.call("caller1", "utf8")
    bbs.door(first, "utf8")
    first.wait("(Press Return To Continue)", 20)
    first_game = (game_pids(game) - earlier).pop()
    second = bbs.call("caller2", "cp437")
    bbs.door(second, "cp437")
    second.wait("(Press Return To Continue)", 20)
    second_game = (game_pids(game) - earlier - {first_game}).pop()
    held = [fd for fd in os.listdir(f"/proc/{second_game}/fd")
            if os.readlink(f"/proc/{second_game}/fd/{fd}") == "/dev/ptmx"]
    first.hang_up()
    time.sleep(2)
    first_left = first_game in game_pids(game)
    second.hang_up()
    time.sleep(2)
    left = game_pids(game) - earlier
    print(f"{bbs.name}: finding: the second caller's game holds {len(held)} pseudo-terminal master(s) of "
          f"another door; the first caller hung up: their game "
          + ("still ran 2 s later" if first_left else "went")
          + f"; then the second hung up: {len(left)} of the two games still run 2 s later"
          + (" (they end when ENiGMA½ stops or at their idle limit)" if left else ""))


def main():
    which, port, game, directory = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
    game = os.path.realpath(game)
    bbs = Enigma(port) if which == "enigma" else Magicka(port)
    if which == "enigma":
        play(bbs, "caller1", "utf8", "utf8", game, directory)
        play(bbs, "caller2", "cp437", "cp437", game, directory)
        play(bbs, "caller1", "utf8", "cp437", game, directory)
        hang_up(bbs, "caller2", "cp437", "cp437", game, directory)
        typed_omega(bbs, "caller1", "utf8", "cp437")
        typed_omega(bbs, "caller2", "cp437", "utf8")
        rep_under_xterm(bbs)
        lost_hang_up(bbs, game)
    else:
        play(bbs, "caller1", "cp437", "cp437", game, directory)
        play(bbs, "caller2", "utf8", "cp437", game, directory)
        hang_up(bbs, "caller3", "utf8", "cp437", game, directory)
        typed_omega(bbs, "caller4", "utf8", "cp437")


if __name__ == "__main__":
    try:
        main()
    except Failed as failure:
        print(failure, file=sys.stderr)
        sys.exit(1)
