#!/usr/bin/env bash
# Writes tools/start-order.txt: the reader's functions that a start and a short
# reading session run (paging, line scrolling, End and Home, a search), which
# the linker lays out side by side so that the reader maps a few pages of code
# instead of most of them. Run it on a Release build (make build) after a change
# to the start or to the key paths; a stale list costs memory, never behaviour.
# Needs valgrind and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build/release}" && pwd)
out=${2:-$here/start-order.txt}
[ -x "$build/quire" ] && [ -x "$build/quire-bind" ] && [ -f "$build/quire-manual.qpub" ] || {
  echo "start-order: no Release build with its bound manual in $build (make build)" >&2
  exit 1
}
command -v valgrind >/dev/null || { echo "start-order: valgrind is needed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/swap"

# A text of short and empty lines, bound as a publication.
python3 -c '
import random
random.seed(1987)
words = "the of quire page line text bound window".split()
for n in range(4000):
    print(" ".join(random.choice(words) for _ in range(random.choice([0, 0, 0, 2, 5, 10]))))
' >"$work/text"
printf '@title Sample text\n@section\n' | cat - "$work/text" >"$work/text.qsrc"
"$build/quire-bind" "$work/text.qsrc" -o "$work/text.qpub" >/dev/null

# The reader in an 80 x 25 pseudo-terminal under callgrind, each key sent once
# the screen has been quiet for a while: on the text a session of keys, then
# the bundled manual opened and closed.
cat >"$work/drive.py" <<'EOF'
import os, pty, select, struct, sys, time, fcntl, termios
out, quire, book, work, plan = sys.argv[1:]
env = {"PATH": os.environ["PATH"], "TERM": "xterm-256color", "LANG": "C.UTF-8",
       "HOME": work + "/home", "QUIRE_SWAP_DIR": work + "/swap", "QUIRE_PUBLICATION": book}
pid, fd = pty.fork()
if pid == 0:
    os.execvpe("valgrind", ["valgrind", "--tool=callgrind", "--demangle=no",
              "--callgrind-out-file=" + out, quire], env)
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))


def settle(quiet=1.0, limit=60.0):
    end, last = time.time() + limit, time.time()
    while time.time() < end and time.time() - last < quiet:
        if select.select([fd], [], [], 0.1)[0]:
            try:
                os.read(fd, 65536)
            except OSError:
                return
            last = time.time()


# The keypad in application mode, as xterm-256color sends it.
PGDN, PGUP, DOWN, UP, END, HOME = "\x1b[6~", "\x1b[5~", "\x1bOB", "\x1bOA", "\x1bOF", "\x1bOH"
session = [PGDN] * 4 + [DOWN] * 4 + [PGUP, UP, END, HOME, "F", "zzqx", "\r", "G"]
settle(3.0)
for key in session if plan == "session" else []:
    os.write(fd, key.encode())
    settle()
settle(3.0)
for key in ["Q"]:
    os.write(fd, key.encode())
    settle()
for _ in range(300):
    if os.waitpid(pid, os.WNOHANG)[0]:
        break
    settle(0.1, 0.1)
else:
    sys.exit("start-order: the reader did not quit")
EOF
python3 "$work/drive.py" "$work/session.out" "$build/quire" "$work/text.qpub" "$work" session
python3 "$work/drive.py" "$work/manual.out" "$build/quire" "$build/quire-manual.qpub" "$work" start

# Every function of the reader's own image that ran, the busiest first.
for run in session manual; do callgrind_annotate --threshold=100 "$work/$run.out" 2>/dev/null; done |
  awk -v image="[$build/quire]" '
    index($0, image) && $NF == image {
      name = $0; sub(/ \[[^]]*\]$/, "", name); sub(/^ *[0-9,]+ +(\([^)]*\) +)?/, "", name)
      sub(/^[^:]*:/, "", name); sub(/'"'"'[0-9]+$/, "", name)
      if (name !~ /^0x[0-9a-f]+$/ && name !~ /^\(/ && !seen[name]++) print name
    }' >"$work/order"
[ "$(wc -l <"$work/order")" -gt 100 ] || { echo "start-order: too few functions ran" >&2; exit 1; }
mv "$work/order" "$out"
echo "start-order: $(wc -l <"$out") functions in $out"
