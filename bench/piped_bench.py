#!/usr/bin/env python3
"""Piped reading: quire against less on the same text, each reading it from
a pipe in a real pseudo-terminal, the keys coming from the terminal.

    python3 bench/piped_bench.py --quire build/release/quire --text FILE
    python3 bench/piped_bench.py --quire build/release/quire --make man --bytes 4000000

The bench writes the text into the program's standard input as fast as the
program reads it (a producer that is never the bottleneck), with the pty as
the controlling terminal, so that /dev/tty is the screen the program draws
on. Timed, as a terminal user sees it:

  first frame  from the start of the process to the last byte of the output
               burst that carries a line of the first screen;
  End          from the End key, sent once the first frame is quiet, to the
               last byte of the burst that carries the text's last line.

A burst ends when the program has written nothing for 25 ms, and that
quiet time is not counted. Each figure is the median of --reps runs, the
programs taking turns; the ratios quire / less are of the medians. Every
run must see its marker, or it fails. Python 3 standard library only; needs
less (apt-get install less).

--make builds a text of --bytes bytes: "man" repeats `man bash` with its
overstrike (as man hands it to a pager), "log" repeats `git log -p` of this
repository with its colours, "seq" numbers lines. A last line of its own
marks the end in every text.
"""

import argparse
import errno
import os
import re
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time

import fcntl
import termios

QUIET_S = 0.025
TIMEOUT_S = 30.0
END_KEYS = {False: b"\x1b[F", True: b"\x1bOF"}  # xterm's End, normal and application cursor mode
LAST_LINE = "end of the benchmark text"

_ESCAPES = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()*+#%].|[^\[\]])")
_CURSOR_FORWARD = re.compile(rb"\x1b\[(\d*)C")
_APP_CURSOR = re.compile(rb"\x1b\[\?1([hl])")


def plain(data):
    """The output's text without escape sequences; a cursor-forward counts as blanks."""
    data = _CURSOR_FORWARD.sub(lambda m: b" " * int(m.group(1) or 1), bytes(data))
    return _ESCAPES.sub(b"", data).decode("utf-8", "replace")


def overstruck(line):
    """What the marker looks like: the text without overstrike or colour."""
    line = re.sub(r".\x08", "", line)
    return re.sub(r"\x1b\[[0-9;]*m", "", line)


class Session:
    """One program on a fresh pty, its standard input a pipe fed with `text`."""

    def __init__(self, argv, text, rows, env):
        self.argv, self.text, self.rows, self.env = argv, text, rows, env
        self.log = bytearray()
        self.app_cursor = False
        self.eof = False

    def start(self):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", self.rows, 80, 0, 0))
        name = os.ttyname(slave)
        read_end, write_end = os.pipe()
        self.t0 = time.perf_counter()
        # setsid and opening the slave by name make it the controlling
        # terminal, the /dev/tty a pager reads its keys from.
        self.pid = os.posix_spawn(self.argv[0], self.argv, self.env, setsid=True, file_actions=[
            (os.POSIX_SPAWN_OPEN, 1, name, os.O_RDWR, 0),
            (os.POSIX_SPAWN_DUP2, 1, 2),
            (os.POSIX_SPAWN_DUP2, read_end, 0),
            (os.POSIX_SPAWN_CLOSE, read_end),
            (os.POSIX_SPAWN_CLOSE, write_end),
        ])
        os.close(slave)
        os.close(read_end)
        os.set_blocking(master, False)
        self.fd = master
        self.writer = threading.Thread(target=self._feed, args=(write_end,), daemon=True)
        self.writer.start()

    def _feed(self, fd):
        view = memoryview(self.text)
        try:
            while view:
                view = view[os.write(fd, view[:1 << 16]):]
        except OSError:                       # the reader stopped reading (EPIPE): it is done
            pass
        os.close(fd)

    def _read(self, timeout):
        if self.eof:
            time.sleep(timeout)
            return b""
        ready, _, _ = select.select([self.fd], [], [], max(0.0, timeout))
        if not ready:
            return b""
        chunks = []
        while True:
            try:
                d = os.read(self.fd, 65536)
            except BlockingIOError:
                break
            except OSError as e:
                if e.errno == errno.EIO:
                    self.eof = True
                    break
                raise
            if not d:
                self.eof = True
                break
            chunks.append(d)
        data = b"".join(chunks)
        self.log += data
        for m in _APP_CURSOR.finditer(data):
            self.app_cursor = m.group(1) == b"h"
        # A cursor position query is answered as a terminal would.
        if b"\x1b[6n" in data:
            os.write(self.fd, b"\x1b[1;1R")
        return data

    def until(self, marker, t_send):
        """Seconds from t_send to the last byte of the burst that carries `marker`."""
        start = len(self.log)
        found, last = False, None
        deadline = t_send + TIMEOUT_S
        while time.perf_counter() < deadline:
            data = self._read(QUIET_S if found else 0.05)
            now = time.perf_counter()
            if data:
                last = now
                if not found and marker in plain(self.log[max(0, start - 200):]):
                    found = True
            elif found and now - last >= QUIET_S:
                return last - t_send
            if self.eof:
                break
        raise RuntimeError("%s: %r not seen" % (self.argv[0], marker))

    def key(self, data):
        t = time.perf_counter()
        os.write(self.fd, data)
        return t

    def finish(self, quit_keys):
        try:
            os.write(self.fd, quit_keys)
        except OSError:
            pass
        deadline = time.perf_counter() + 5
        while time.perf_counter() < deadline:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                break
            self._read(0.01)
        else:
            os.kill(self.pid, 9)
            os.waitpid(self.pid, 0)
        os.close(self.fd)


def make_text(kind, size, root):
    if kind == "man":
        piece = subprocess.run(["man", "bash"], capture_output=True, check=True,
                               env=dict(os.environ, MAN_KEEP_FORMATTING="1", MANWIDTH="80")).stdout
    elif kind == "log":
        piece = subprocess.run(["git", "-C", root, "log", "-p", "--color=always"],
                               capture_output=True, check=True).stdout
    else:
        piece = b"".join(b"%d\n" % n for n in range(1, 200001))
    text = bytearray()
    while len(text) < size:
        text += piece
    del text[size:]
    cut = text.rfind(b"\n") + 1
    del text[cut:]
    return bytes(text) + (LAST_LINE + "\n").encode()


def markers(text):
    """A word of the first screen that both programs show whole (within the
    first 70 columns), and the text's last line."""
    lines = [overstruck(l)[:70] for l in text.decode("utf-8", "replace").split("\n")[:12]]
    words = [w for l in lines for w in l.split()[:-1] if len(w) > 3]
    first = max(words, key=len) if words else lines[0].strip()
    return first, LAST_LINE


def environment():
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("LESS", "LC_", "QUIRE_"))
           and k not in ("COLUMNS", "LINES", "NO_COLOR", "PAGER", "MANPAGER", "TMUX", "STY")}
    env.update(TERM="xterm-256color", LANG="C.UTF-8", LESSHISTFILE="-")
    return env


def run(program, text, rows, first, last):
    s = Session(program["argv"], text, rows, program["env"])
    s.start()
    try:
        frame = s.until(first, s.t0)
        end = s.until(last, s.key(END_KEYS[s.app_cursor]))
    finally:
        s.finish(program["quit"])
    return frame, end


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--quire", required=True)
    p.add_argument("--less", default="/usr/bin/less")
    p.add_argument("--text", help="the text to pipe (else --make)")
    p.add_argument("--make", choices=("man", "log", "seq"), default="man")
    p.add_argument("--bytes", type=int, default=4_000_000)
    p.add_argument("--rows", type=int, default=25)
    p.add_argument("--reps", type=int, default=7)
    args = p.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if args.text:
        with open(args.text, "rb") as f:
            text = f.read()
    else:
        text = make_text(args.make, args.bytes, root)
    first, last = markers(text)
    env = environment()
    home = tempfile.mkdtemp(prefix="piped-bench-")
    env.update(HOME=home, XDG_STATE_HOME=home)
    programs = {
        "quire": {"argv": [os.path.abspath(args.quire)], "env": env, "quit": b"q"},
        "less": {"argv": [args.less], "env": env, "quit": b"q"},
    }
    figures = {name: {"first frame": [], "End": []} for name in programs}
    for rep in range(args.reps):
        order = list(programs) if rep % 2 == 0 else list(reversed(programs))
        for name in order:
            frame, end = run(programs[name], text, args.rows, first, last)
            figures[name]["first frame"].append(frame)
            figures[name]["End"].append(end)

    print("Piped reading of %s bytes (%d lines), 80 x %d, median of %d runs\n"
          % (format(len(text), ","), text.count(b"\n"), args.rows, args.reps))
    print("| step | quire | less | quire / less |")
    print("|---|---|---|---|")
    for step in ("first frame", "End"):
        q = statistics.median(figures["quire"][step])
        l = statistics.median(figures["less"][step])
        print("| %s | %.1f ms | %.1f ms | %.2f |" % (step, q * 1e3, l * 1e3, q / l))
    return 0


if __name__ == "__main__":
    sys.exit(main())
