# Shared harness of the end-to-end tests: the built reader in a detached tmux
# session of a fixed size, on a private server with its own configuration.
# Source it, then: h_start, keys through h_keys, h_capture, the h_expect_*
# checks, h_finish. Every wait polls with a bound; none sleeps a fixed time.
# shellcheck shell=bash

set -u

: "${QUIRE_BIN:?QUIRE_BIN must name the built reader}"
export LANG=C.UTF-8
unset TMUX NO_COLOR QUIRE_ADAPTER QUIRE_PUBLICATION QUIRE_REMEMBER QUIRE_EXPORT

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed (tools/deps.sh installs it)"
  exit 0
fi

H_HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
H_DIR=$(mktemp -d /tmp/quire-e2e.XXXXXX)
H_SOCK=$H_DIR/tmux.sock
# The reader's data directories, where an installed HELP.DOC may be: none of
# this machine's, unless a test names its own.
export XDG_DATA_DIRS=$H_DIR/no-data
H_FAILURES=0
cat >"$H_DIR/tmux.conf" <<'EOF'
set -g default-terminal tmux-256color
set -g status off
set -g remain-on-exit on
set -s escape-time 0
set -g history-limit 0
EOF

h_cleanup() {
  tmux -S "$H_SOCK" kill-server 2>/dev/null
  rm -rf "$H_DIR"
}
trap h_cleanup EXIT

th() { tmux -u -S "$H_SOCK" -f "$H_DIR/tmux.conf" "$@"; }

h_now_ms() { echo $(($(date +%s%N) / 1000000)); }

# h_fixture NAME: the path of a fixture publication, written on first use.
h_fixture() {
  local file=$H_DIR/$1.qpub
  if [ ! -s "$file" ]; then
    : "${QUIRE_FIXTURE_BIN:?QUIRE_FIXTURE_BIN must name the fixture tool}"
    "$QUIRE_FIXTURE_BIN" "$1" "$file" || { echo "FAIL: cannot write fixture $1"; exit 1; }
  fi
  echo "$file"
}

# h_expect_given_back SESSION WHAT CODE [clean]: the reader ended with exit
# code CODE and left the main screen, the cursor shown, keypad mode off, the
# line modes and the shell's line as they were; with "clean", nothing printed
# after it either.
h_expect_given_back() {
  local session=$1 what=$2 code=$3 clean=${4:-}
  h_expect_eq "$what: exit code $code" "$(h_wait_exit "$session")" "$code"
  h_expect_eq "$what: terminal given back" "$(h_modes "$session")" "0 1 0 0"
  if h_line_modes_kept "$session"; then h_pass "$what: line modes as before"; else
    h_fail "$what: line modes as before" "$(cat "$H_DIR/$session.rc.modes-before")" "$(cat "$H_DIR/$session.rc.modes-after")"
  fi
  h_capture "$session"
  h_expect_row_matches "$what: the shell's screen is back" 1 '^shell line before the reader *$'
  [ "$clean" = clean ] && h_expect_row_matches "$what: nothing is left behind" 2 '^ *$'
  return 0
}

# h_manual: the bundled manual bound into an image, written on first use.
h_manual() {
  local file=$H_DIR/manual.qpub
  if [ ! -s "$file" ]; then
    : "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the built binder}"
    : "${QUIRE_SOURCE_DIR:?QUIRE_SOURCE_DIR must name the source tree}"
    "$QUIRE_BIND_BIN" "$QUIRE_SOURCE_DIR/books/manual.qsrc" -o "$file" >/dev/null ||
      { echo "FAIL: cannot bind the manual"; exit 1; }
  fi
  echo "$file"
}

# The shell around the reader: it prints a line first (to show later that the
# shell's screen survived), records the terminal's line modes and the reader's
# process id, and afterwards the modes again and the exit code, and keeps the
# pane alive, so that the terminal's modes can still be read (tmux may lose a
# dead pane's status). With STDIN set, the reader's standard input comes from
# that file (a named pipe that a test writes into, or a text).
cat >"$H_DIR/run.sh" <<'EOF'
echo "shell line before the reader"
stty -g >"$RC.modes-before"
sh -c 'echo $$ >"$PID"; if [ -n "$STDIN" ]; then exec "$@" <"$STDIN"; fi; exec "$@"' sh "$@"
code=$?
stty -g >"$RC.modes-after"
echo $code >"$RC"
exec sleep 86400
EOF

# h_start SESSION COLUMNS ROWS [VAR=value ...] [-- reader arguments]
# The reader runs in H_CWD when it is set, else in the current directory,
# with its standard input from H_STDIN when that is set; H_PROGRAM runs
# instead of the reader (a program that starts it as its pager).
h_start() {
  local session=$1 columns=$2 rows=$3
  shift 3
  local settings=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do settings+=("$1"); shift; done
  [ "${1:-}" = "--" ] && shift
  rm -f "$H_DIR/$session.rc" "$H_DIR/$session.pid"
  th new-session -d -s "$session" -x "$columns" -y "$rows" -c "${H_CWD:-$PWD}" -- \
    env TERM=tmux-256color RC="$H_DIR/$session.rc" PID="$H_DIR/$session.pid" STDIN="${H_STDIN:-}" \
    "${settings[@]}" \
    sh "$H_DIR/run.sh" "${H_PROGRAM:-$QUIRE_BIN}" "$@"
}

# h_reader_pid SESSION: the process id of the running reader.
h_reader_pid() {
  local start
  start=$(h_now_ms)
  until [ -s "$H_DIR/$1.pid" ]; do
    (($(h_now_ms) - start >= 10000)) && return 1
    sleep 0.02
  done
  cat "$H_DIR/$1.pid"
}

# h_wait_text SESSION REGEX [timeout-ms]: until the screen shows REGEX.
h_wait_text() {
  local session=$1 pattern=$2 timeout=${3:-10000} start
  start=$(h_now_ms)
  until th capture-pane -p -t "$session" | grep -q -E -- "$pattern"; do
    if (($(h_now_ms) - start >= timeout)); then
      echo "FAIL: timed out waiting for /$pattern/ on the screen:"
      th capture-pane -p -t "$session" | sed 's/^/  | /'
      H_FAILURES=$((H_FAILURES + 1))
      return 1
    fi
    sleep 0.02
  done
}

# h_settle SESSION [quiet-ms] [timeout-ms]: until the screen has not changed for quiet-ms.
h_settle() {
  local session=$1 quiet=${2:-150} timeout=${3:-10000} previous="" current start last now
  start=$(h_now_ms)
  last=$start
  while :; do
    current=$(th capture-pane -p -e -t "$session")
    now=$(h_now_ms)
    if [ "$current" != "$previous" ]; then
      previous=$current
      last=$now
    elif ((now - last >= quiet)); then
      return 0
    fi
    if ((now - start >= timeout)); then
      echo "FAIL: the screen did not settle"
      H_FAILURES=$((H_FAILURES + 1))
      return 1
    fi
    sleep 0.02
  done
}

# h_keys SESSION KEY... : send tmux key names, then wait for the screen to settle
# (longer than the reader's escape delay, so that keys never merge into Alt).
h_keys() {
  local session=$1
  shift
  th send-keys -t "$session" "$@"
  h_settle "$session"
}

# h_wait_exit SESSION [timeout-ms]: prints the reader's exit code once it has ended.
h_wait_exit() {
  local session=$1 timeout=${2:-10000} start
  start=$(h_now_ms)
  until [ -s "$H_DIR/$session.rc" ]; do
    if (($(h_now_ms) - start >= timeout)); then
      echo "timeout"
      return 1
    fi
    sleep 0.02
  done
  cat "$H_DIR/$session.rc"
}

# h_line_modes_kept SESSION: the terminal's line modes (stty) after the reader are those before it.
h_line_modes_kept() {
  [ -s "$H_DIR/$1.rc.modes-before" ] && cmp -s "$H_DIR/$1.rc.modes-before" "$H_DIR/$1.rc.modes-after"
}

# h_modes SESSION: "alternate_on cursor_flag keypad_cursor_flag keypad_flag".
h_modes() {
  th display-message -p -t "$1" '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}'
}

# h_capture SESSION: the screen into $H_DIR/screen.txt (text), and the planes
# colour.plane and flags.plane (see cells.awk), one line per row.
h_capture() {
  th capture-pane -p -N -t "$1" >"$H_DIR/screen.txt"
  th capture-pane -p -e -N -t "$1" >"$H_DIR/screen.sgr"
  LC_ALL=C awk -v mode=colour -f "$H_HERE/cells.awk" "$H_DIR/screen.sgr" >"$H_DIR/colour.plane"
  LC_ALL=C awk -v mode=flags -f "$H_HERE/cells.awk" "$H_DIR/screen.sgr" >"$H_DIR/flags.plane"
}

h_row() { sed -n "${1}p" "$H_DIR/screen.txt"; }

h_pass() { echo "ok: $1"; }
h_fail() {
  echo "FAIL: $1"
  shift
  local line
  for line in "$@"; do echo "  $line"; done
  H_FAILURES=$((H_FAILURES + 1))
}

# h_expect_eq WHAT GOT WANT
h_expect_eq() {
  if [ "$2" == "$3" ]; then h_pass "$1"; else h_fail "$1" "got:  $2" "want: $3"; fi
}

# h_expect_row WHAT ROW TEXT: row ROW of the last capture is TEXT, blanks to column 80 included.
h_expect_row() {
  local want
  # Padded by characters, not bytes (printf's width counts bytes).
  want="$3$(printf '%*s' $((80 - ${#3})) '')"
  h_expect_eq "$1" "$(h_row "$2")" "$want"
}

# h_expect_row_matches WHAT ROW REGEX
h_expect_row_matches() {
  if h_row "$2" | grep -q -E -- "$3"; then h_pass "$1"; else h_fail "$1" "row $2: $(h_row "$2")" "want: /$3/"; fi
}

# h_expect_screen_matches WHAT SESSION REGEX: some line of the screen, wrapped lines joined.
h_expect_screen_matches() {
  if th capture-pane -p -J -t "$2" | grep -q -E -- "$3"; then
    h_pass "$1"
  else
    h_fail "$1" "want: /$3/ on the screen:" "$(th capture-pane -p -J -t "$2" | sed 's/^/| /')"
  fi
}

# h_expect_attr WHAT ROW FIRST LAST ATTR: columns FIRST..LAST of ROW show the
# PC attribute ATTR (two hex digits), the foreground of blank cells excepted.
h_expect_attr() {
  local what=$1 row=$2 first=$3 last=$4 attr=$5 plane column cell bad=""
  plane=$(sed -n "${row}p" "$H_DIR/colour.plane")
  for ((column = first; column <= last; column++)); do
    cell=${plane:$(((column - 1) * 2)):2}
    if [ "${cell:0:1}" != "${attr:0:1}" ] || { [ "${cell:1:1}" != "." ] && [ "${cell:1:1}" != "${attr:1:1}" ]; }; then
      bad="$bad $column:$cell"
    fi
  done
  if [ -z "$bad" ]; then h_pass "$what"; else h_fail "$what" "row $row, want $attr; cells:$bad"; fi
}

# h_expect_flags WHAT ROW FIRST LAST DIGIT: the terminal attributes of those
# cells (1 bold, 2 underline, 4 blink, 8 reverse, summed as one hex digit).
h_expect_flags() {
  local what=$1 row=$2 first=$3 last=$4 want=$5 plane got
  plane=$(sed -n "${row}p" "$H_DIR/flags.plane")
  got=${plane:$((first - 1)):$((last - first + 1))}
  h_expect_eq "$what" "$got" "$(printf "%$((last - first + 1))s" '' | tr ' ' "$want")"
}

# h_finish: the test's exit code.
h_finish() {
  if [ "$H_FAILURES" -gt 0 ]; then
    echo "$H_FAILURES check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
