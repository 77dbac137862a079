#!/usr/bin/env bash
# Every signal whose default action ends a process gives the terminal back
# (main screen, cursor shown, keypad mode off, the line modes as before) and
# then takes that default action, so the exit status names the signal; and so
# do an uncaught exception and real faults.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_CRASH_BIN:?QUIRE_CRASH_BIN must name the crash tool}"
ulimit -c 0  # the signals that dump core leave no files behind
book=$(h_fixture small)

expect_given_back() { h_expect_given_back "$@"; }

# Sent from outside while the reader waits for a key.
for signal in QUIT ILL TRAP ABRT BUS FPE USR1 SEGV USR2 PIPE ALRM STKFLT XCPU VTALRM PROF IO \
  PWR SYS RTMIN+1 RTMAX; do
  session=k$signal
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book"
  h_wait_text "$session" 'Sample Book' && h_settle "$session"
  h_expect_eq "SIG$signal: the reader had the terminal" "$(h_modes "$session")" "1 0 1 1"
  kill -s "$signal" "$(h_reader_pid "$session")"
  expect_given_back "$session" "SIG$signal" $((128 + $(kill -l "$signal")))
done

# A signal the reader was started with ignored (as nohup and "trap ''" leave
# them) stays ignored: the reader carries on and ends normally.
QUIRE_BIN=sh h_start ignored 80 25 QUIRE_PUBLICATION="$book" REAL_QUIRE="$QUIRE_BIN" -- \
  -c 'trap "" USR1 XFSZ; exec "$REAL_QUIRE"'
h_wait_text ignored 'Sample Book' && h_settle ignored
kill -s USR1 "$(h_reader_pid ignored)"
kill -s XFSZ "$(h_reader_pid ignored)"
h_keys ignored Down
h_capture ignored
h_expect_row_matches "ignored USR1 and XFSZ: the reader goes on" 25 '^ L:   24 '
th send-keys -t ignored q
expect_given_back ignored "ignored USR1 and XFSZ, then q" 0

# SIGXFSZ, what a file size limit sends, is ignored however the reader was
# started: the write that went past the limit fails, and says so.
h_start xfsz 80 25 QUIRE_PUBLICATION="$book"
h_wait_text xfsz 'Sample Book' && h_settle xfsz
kill -s XFSZ "$(h_reader_pid xfsz)"
h_keys xfsz Down
h_capture xfsz
h_expect_row_matches "SIGXFSZ: the reader goes on" 25 '^ L:   24 '
th send-keys -t xfsz q
expect_given_back xfsz "SIGXFSZ, then q" 0

# Ends from inside: an exception nobody catches (std::terminate, then SIGABRT)
# and real faults, a stack overflow among them.
while read -r how signal; do
  session=c$how
  QUIRE_BIN=$QUIRE_CRASH_BIN h_start "$session" 80 25 -- "$how"
  h_wait_text "$session" 'crash ready' && h_settle "$session"
  h_expect_eq "$how: the program had the terminal" "$(h_modes "$session")" "1 0 1 1"
  th send-keys -t "$session" x
  expect_given_back "$session" "$how" $((128 + $(kill -l "$signal")))
done <<'FAULTS'
terminate ABRT
segv SEGV
fpe FPE
bus BUS
overflow SEGV
FAULTS
h_expect_screen_matches "terminate: the exception is reported in the shell" cterminate \
  "what\(\): +nobody catches this"

h_finish
