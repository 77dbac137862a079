#!/usr/bin/env bash
# Programs named in the text: X runs a program line's program as a child
# process, found along PATH whatever the case of its name, with the terminal
# handed over in its normal modes; the page comes back cell for cell. A
# missing program is reported; Ctrl-C is the child's; SIGTERM to the reader
# is passed on to the child and then ends the reader.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
mkdir -p "$H_DIR/bin"
PATH_WITH_TOOLS="$H_DIR/bin:$PATH"

# tool NAME BODY: an executable script on the test's PATH.
tool() {
  printf '#!/bin/sh\n%s\n' "$2" >"$H_DIR/bin/$1"
  chmod +x "$H_DIR/bin/$1"
}

# book NAME PROGRAM-LINE: a small publication with the line among others.
book() {
  printf '@title Program Book\nLine one of the book.\n%s\nLine three, after the program line.\n' "$2" \
    >"$H_DIR/$1.qsrc"
  "$QUIRE_BIND_BIN" "$H_DIR/$1.qsrc" -o "$H_DIR/$1.qpub" >/dev/null || {
    echo "FAIL: cannot bind $1"
    exit 1
  }
  echo "$H_DIR/$1.qpub"
}

# The page as captured, text and colours.
page() { cat "$H_DIR/screen.txt" "$H_DIR/colour.plane"; }

tool Hello-Tool "echo \"hello from the tool: \$# arguments\"
for a; do echo \"[\$a]\"; done
stty -g >\"$H_DIR/child.modes\""

# --- A program found on PATH under another case of its name -------------------
hello=$(book hello '[X:hello-tool first "two words"  Third]Run the hello tool')
h_start run 80 25 QUIRE_PUBLICATION="$hello" PATH="$PATH_WITH_TOOLS"
h_wait_text run 'Program Book' && h_settle run
h_capture run
before=$(page)
th send-keys -t run x
h_wait_text run 'Press any key to return to text viewer' && h_settle run
h_capture run
h_expect_row "the program's name as the line wrote it" 1 "Executing hello-tool"
h_expect_row "the program's own output" 2 "hello from the tool: 3 arguments"
h_expect_row "arguments split at blanks" 3 "[first]"
h_expect_row "double quotes group" 4 "[two words]"
h_expect_row "the argument text keeps its case" 5 "[Third]"
h_expect_row "the wait on the bottom row" 25 "                     Press any key to return to text viewer"
h_expect_eq "the child got the terminal in the modes it was found in" \
  "$(cat "$H_DIR/child.modes" 2>/dev/null)" "$(cat "$H_DIR/run.rc.modes-before")"
h_keys run a
h_capture run
h_expect_eq "the page comes back cell for cell" "$(page)" "$before"
h_keys run q
h_expect_eq "the reader then ends as usual" "$(h_wait_exit run)" 0
if h_line_modes_kept run; then h_pass "line modes after the run as before"; else
  h_fail "line modes after the run as before"
fi
h_expect_eq "terminal given back" "$(h_modes run)" "0 1 0 0"

# --- A missing program --------------------------------------------------------
missing=$(book missing '[X:nosuch-tool arg]A program that is not there')
h_start miss 80 25 QUIRE_PUBLICATION="$missing" PATH="$PATH_WITH_TOOLS"
h_wait_text miss 'Program Book' && h_settle miss
h_capture miss
before=$(page)
th send-keys -t miss x
h_wait_text miss 'not found' && h_settle miss
h_capture miss
h_expect_row "the missing program's message, centred on row 10" 10 \
  "                     nosuch-tool not found.  Press any key."
h_keys miss a
h_capture miss
h_expect_eq "after the message the page is back" "$(page)" "$before"
h_keys miss q
h_expect_eq "the reader goes on and ends as usual" "$(h_wait_exit miss)" 0

# --- Ctrl-C typed while the child runs is the child's -------------------------
# The reader runs as a shell's foreground job, in a process group of its own,
# so that Ctrl-C reaches the reader and its child only, as in a user's shell.
printf '#!/bin/bash\nset -m\n"%s" "$@"\n' "$QUIRE_BIN" >"$H_DIR/job-shell"
chmod +x "$H_DIR/job-shell"
tool Wait-Tool "echo waiting; exec sleep 30"
waiting=$(book waiting '[X:wait-tool]Wait a while')
QUIRE_BIN="$H_DIR/job-shell" h_start intr 80 25 QUIRE_PUBLICATION="$waiting" PATH="$PATH_WITH_TOOLS"
h_wait_text intr 'Program Book' && h_settle intr
th send-keys -t intr x
h_wait_text intr '^waiting' && h_settle intr
th send-keys -t intr C-c
h_wait_text intr 'Press any key to return to text viewer' && h_settle intr
h_pass "Ctrl-C ended the child, and the reader goes on"
h_keys intr a
h_capture intr
h_expect_row "back at the page" 2 "Line one of the book."
h_keys intr q
h_expect_eq "the reader ends as usual after all" "$(h_wait_exit intr)" 0

# --- A full-screen program that leaves the alternate screen as it ends ----------
tool Full-Screen "tput smcup; echo 'full screen'; tput rmcup"
fullbook=$(book full '[X:full-screen]A full-screen program')
h_start fs 80 25 QUIRE_PUBLICATION="$fullbook" PATH="$PATH_WITH_TOOLS"
h_wait_text fs 'Program Book' && h_settle fs
h_capture fs
before=$(page)
th send-keys -t fs x
h_wait_text fs 'Press any key to return to text viewer' && h_settle fs
h_expect_eq "the reader is on the alternate screen again" "$(h_modes fs | cut -d' ' -f1)" 1
h_keys fs a
h_capture fs
h_expect_eq "the page comes back after a full-screen program" "$(page)" "$before"
h_keys fs q
h_expect_eq "it ends as usual" "$(h_wait_exit fs)" 0
h_capture fs
h_expect_row_matches "the user's own screen is kept" 1 '^shell line before the reader *$'

# --- A terminal resized while the child runs -----------------------------------
QUIRE_BIN="$H_DIR/job-shell" h_start rz 80 25 QUIRE_PUBLICATION="$waiting" PATH="$PATH_WITH_TOOLS"
h_wait_text rz 'Program Book' && h_settle rz
th send-keys -t rz x
h_wait_text rz '^waiting' && h_settle rz
th resize-window -t rz -x 80 -y 50
th send-keys -t rz C-c
h_wait_text rz 'Press any key to return to text viewer' && h_settle rz
h_keys rz a
h_capture rz
h_expect_row_matches "the reader takes up the new rows: the status row at row 50" 50 '^ L: '
h_expect_row "and the page fills them" 2 "Line one of the book."
h_keys rz q
h_expect_eq "the resized reader ends as usual" "$(h_wait_exit rz)" 0

# --- SIGTERM or SIGHUP to the reader during a run -----------------------------
tool Pid-Tool "echo \$\$ >\"$H_DIR/child.pid\"; echo running; exec sleep 30"
pidbook=$(book pid '[X:pid-tool]Run and wait')
for signal in TERM HUP; do
  session=sig$signal
  rm -f "$H_DIR/child.pid"
  h_start "$session" 80 25 QUIRE_PUBLICATION="$pidbook" PATH="$PATH_WITH_TOOLS"
  h_wait_text "$session" 'Program Book' && h_settle "$session"
  th send-keys -t "$session" x
  h_wait_text "$session" '^running' && h_settle "$session"
  child=$(cat "$H_DIR/child.pid")
  kill -"$signal" "$(h_reader_pid "$session")"
  h_expect_eq "SIG$signal during a run: exit code 255" "$(h_wait_exit "$session")" 255
  if kill -0 "$child" 2>/dev/null; then
    h_fail "SIG$signal during a run: no child left running" "process $child is still there"
    kill -KILL "$child"
  else
    h_pass "SIG$signal during a run: no child left running"
  fi
  h_expect_eq "SIG$signal during a run: terminal given back" "$(h_modes "$session")" "0 1 0 0"
  if h_line_modes_kept "$session"; then h_pass "SIG$signal during a run: line modes as before"; else
    h_fail "SIG$signal during a run: line modes as before"
  fi
  h_capture "$session"
  h_expect_row_matches "SIG$signal during a run: the shell's screen is intact" 1 \
    '^shell line before the reader *$'
done

# --- [X:date] in the bundled manual -------------------------------------------
manual="$(dirname "$QUIRE_BIN")/quire-manual.qpub"
if [ -s "$manual" ]; then
  h_start date 80 25 QUIRE_PUBLICATION="$manual"
  h_wait_text date 'quire' && h_settle date
  # "Programs", with its one program line, is the seventh section: chosen in
  # the section menu that opens at start, or six sections on from the first.
  if th capture-pane -p -t date | grep -q 'Select with arrow keys'; then
    for _ in 1 2 3 4 5 6; do th send-keys -t date Down; done
    th send-keys -t date Enter
  else
    for _ in 1 2 3 4 5 6; do th send-keys -t date +; done
  fi
  h_wait_text date "Show today's date" && h_settle date
  h_capture date
  before=$(page)
  th send-keys -t date x
  h_wait_text date 'Press any key to return to text viewer' && h_settle date
  h_capture date
  h_expect_row "the manual's date program starts" 1 "Executing date"
  h_expect_row_matches "and shows today's date" 2 "$(date +%Y)"
  h_keys date a
  h_capture date
  h_expect_eq "the manual's page comes back cell for cell" "$(page)" "$before"
  h_keys date q
  h_expect_eq "the manual ends as usual" "$(h_wait_exit date)" 0
else
  h_fail "the bundled manual is bound" "no $manual"
fi

h_finish
