#!/usr/bin/env bash
# Ctrl-Z and SIGTSTP suspend the reader as a job of the shell: while it is
# stopped the terminal is as the shell gave it (main screen, cursor, keypad
# mode, line modes); after `fg` the reader takes it back and repaints the page,
# at the window's new size if it changed meanwhile. While a child program
# runs, Ctrl-Z is the child's: the two stop and go on as one job.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)
D=$H_DIR

# An interactive shell with job control in the pane; the reader is started from it.
th new-session -d -s sh -x 80 -y 25 -- env TERM=tmux-256color PS1='$ ' QUIRE_PUBLICATION="$book" \
  bash --norc --noprofile -i
h_wait_text sh '^\$'

# shell_line TEXT: types a command line and waits until it has run (its mark
# is typed as a sum, so that only the output shows the number).
marks=0
shell_line() {
  marks=$((marks + 1))
  th send-keys -t sh "$1; echo mark-\$(($marks + 1000))" Enter
  h_wait_text sh "^mark-$((marks + 1000))\$" && h_settle sh
}

shell_line "clear; stty -g >$D/modes-before"
th send-keys -t sh "\"$QUIRE_BIN\"" Enter
h_wait_text sh 'Sample Book' && h_settle sh
h_keys sh NPage
h_capture sh
h_expect_row "the page before the suspension" 2 "Line 23 of the sample book."
reader=$(ps -o pid= --ppid "$(th display-message -p -t sh '#{pane_pid}')" | tr -d ' ')

# expect_stopped WHAT: the shell reports the stopped job and has the terminal as before.
expect_stopped() {
  local what=$1
  h_wait_text sh 'Stopped' && h_settle sh
  h_expect_eq "$what: the reader is stopped" "$(ps -o stat= -p "$reader" | cut -c1)" "T"
  h_expect_eq "$what: main screen, cursor shown, keypad mode off" "$(h_modes sh)" "0 1 0 0"
  shell_line "stty -g >$D/modes-stopped"
  if cmp -s "$D/modes-before" "$D/modes-stopped"; then h_pass "$what: line modes as before"; else
    h_fail "$what: line modes as before" "$(cat "$D/modes-before")" "$(cat "$D/modes-stopped")"
  fi
  h_expect_screen_matches "$what: the shell's own screen" sh '^\$ "[^"]*/quire"$'
}

# expect_resumed WHAT ROWS: after fg the page is back, laid out for ROWS rows.
expect_resumed() {
  local what=$1 rows=$2
  th send-keys -t sh fg Enter
  h_wait_text sh '^ L: ' && h_settle sh
  h_capture sh
  h_expect_eq "$what: the reader has the terminal again" "$(h_modes sh)" "1 0 1 1"
  h_expect_row "$what: the title row repainted" 1 "Sample Book$(printf '%53s' '') <H>elp, <I>nfo "
  h_expect_row "$what: the same page" 2 "Line 23 of the sample book."
  h_expect_row_matches "$what: the status row on row $rows" "$rows" '^ L: '
  h_expect_attr "$what: in the bar colour" "$rows" 1 80 70
}

th send-keys -t sh C-z
expect_stopped "Ctrl-Z"
expect_resumed "fg after Ctrl-Z" 25
h_expect_row_matches "fg after Ctrl-Z: the position kept" 25 '^ L:   45  38% '

# SIGTSTP from outside, and a window resized while the reader is stopped.
kill -TSTP "$reader"
expect_stopped "SIGTSTP"
th resize-window -t sh -x 80 -y 50
expect_resumed "fg after a resize while stopped" 50
h_expect_row_matches "the 50 rows taken up" 50 '^ L:   70  58% '

# Keys still work, and Q ends the reader with the terminal given back.
h_keys sh Home
h_capture sh
h_expect_row "Home after the suspensions" 2 "Chapter One"
th send-keys -t sh q
h_wait_text sh '^\$' && h_settle sh
shell_line 'echo "reader ended with $?"'
h_expect_screen_matches "Q: exit code 0" sh '^reader ended with 0$'
shell_line "stty -g >$D/modes-after"
if cmp -s "$D/modes-before" "$D/modes-after"; then h_pass "after the end: line modes as before"; else
  h_fail "after the end: line modes as before" "$(cat "$D/modes-before")" "$(cat "$D/modes-after")"
fi
h_expect_eq "after the end: terminal given back" "$(h_modes sh)" "0 1 0 0"

# --- While a child program runs, Ctrl-Z is the child's -------------------------
# It stops the child and the reader with it, as one job; fg continues both:
# the child reads its line, then the reader waits for a key and shows the page.
: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
mkdir -p "$D/bin"
printf '#!/bin/sh\necho "child asks"\nread answer\necho "child got $answer"\n' >"$D/bin/asker"
chmod +x "$D/bin/asker"
printf '@title Program Book\nLine one of the book.\n[X:asker]Run the asker\n' >"$D/program.qsrc"
"$QUIRE_BIND_BIN" "$D/program.qsrc" -o "$D/program.qpub" >/dev/null
th resize-window -t sh -x 80 -y 25
shell_line "clear"
th send-keys -t sh "PATH=$D/bin:\$PATH QUIRE_PUBLICATION=$D/program.qpub \"$QUIRE_BIN\"" Enter
h_wait_text sh 'Program Book' && h_settle sh
th send-keys -t sh x
h_wait_text sh '^child asks' && h_settle sh
th send-keys -t sh C-z
h_wait_text sh 'Stopped' && h_settle sh
reader=$(ps -o pid= --ppid "$(th display-message -p -t sh '#{pane_pid}')" | tr -d ' ')
h_expect_eq "Ctrl-Z in a child: the reader is stopped with it" "$(ps -o stat= -p "$reader" | cut -c1)" "T"
th send-keys -t sh fg Enter
h_settle sh
th send-keys -t sh "yes" Enter
h_wait_text sh '^child got yes' && h_settle sh
h_pass "after fg the child goes on"
h_wait_text sh 'Press any key to return to text viewer' && h_settle sh
h_keys sh a
h_capture sh
h_expect_row "after the child: the page again" 2 "Line one of the book."
h_expect_eq "after the child: the reader has the terminal" "$(h_modes sh)" "1 0 1 1"
# Ctrl-Z is the reader's again.
th send-keys -t sh C-z
# The child's stop was reported over the reader's screen (the child had it);
# this one is on the shell's own screen.
h_wait_text sh 'Stopped' && h_settle sh
h_expect_eq "after the child: Ctrl-Z suspends the reader again" "$(h_modes sh)" "0 1 0 0"
th send-keys -t sh fg Enter
h_wait_text sh 'Program Book' && h_settle sh
h_keys sh q
h_wait_text sh '^\$' && h_settle sh

h_finish
