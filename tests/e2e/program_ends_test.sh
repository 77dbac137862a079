#!/usr/bin/env bash
# Every way the reader ends gives the terminal back as it was found: Ctrl-C at
# a key read and the signals end it with exit code 255; a refused colour
# scheme leaves its message in the shell; a terminal too small or a bad
# QUIRE_ADAPTER is refused before anything is drawn.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)

# An end with exit code CODE gives the terminal back and prints nothing after it.
expect_given_back() { h_expect_given_back "$1" "$2" "$3" clean; }

# Ctrl-C arrives as a key in raw mode and is the reader's Ctrl-Break.
h_start c 80 25 QUIRE_PUBLICATION="$book"
h_wait_text c 'Sample Book' && h_settle c
th send-keys -t c C-c
expect_given_back c "Ctrl-C at a key read" 255

for signal in TERM HUP INT; do
  session=s$signal
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book"
  h_wait_text "$session" 'Sample Book' && h_settle "$session"
  kill -"$signal" "$(h_reader_pid "$session")"
  expect_given_back "$session" "SIG$signal while waiting for a key" 255
done

# A second fatal signal before the first was acted on ends the reader at once
# (both arrive while it is stopped): the terminal is given back all the same.
h_start twice 80 25 QUIRE_PUBLICATION="$book"
h_wait_text twice 'Sample Book' && h_settle twice
pid=$(h_reader_pid twice)
kill -STOP "$pid"
kill -TERM "$pid"
kill -HUP "$pid"
kill -CONT "$pid"
expect_given_back twice "a second signal before the first was acted on" 255

# Ctrl-C at the quit question is still a Ctrl-Break, not an answer.
h_start q 80 25 QUIRE_PUBLICATION="$book"
h_wait_text q 'Sample Book' && h_settle q
th send-keys -t q Escape
h_wait_text q 'Quit\? \(Y/N\) Y' && h_settle q
th send-keys -t q C-c
expect_given_back q "Ctrl-C at the quit question" 255

# "Y" at the quit question: an ordinary end.
h_start y 80 25 QUIRE_PUBLICATION="$book"
h_wait_text y 'Sample Book' && h_settle y
th send-keys -t y Escape
h_wait_text y 'Quit\? \(Y/N\) Y' && h_settle y
h_expect_eq "the quit question shows the cursor on its Y (column 15)" \
  "$(th display-message -p -t y '#{cursor_flag} #{cursor_x},#{cursor_y}')" "1 14,24"
th send-keys -t y y
expect_given_back y "Y at the quit question" 0

# A bad colour-scheme parameter: the message stays visible in the shell.
for parameter in 19 abc; do
  session=p$parameter
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book" -- "$parameter"
  h_expect_eq "parameter $parameter: exit code 0" "$(h_wait_exit "$session")" 0
  h_expect_eq "parameter $parameter: terminal given back" "$(h_modes "$session")" "0 1 0 0"
  h_capture "$session"
  h_expect_row_matches "parameter $parameter: the shell's line" 1 '^shell line before the reader *$'
  h_expect_row_matches "parameter $parameter: an empty line" 2 '^ *$'
  h_expect_row_matches "parameter $parameter: the message after it" 3 '^Valid colours 0\.\.18 *$'
done

# Refusals before anything is drawn: one line on the shell's screen, exit code 1.
for size in "79 25" "80 23" "40 10"; do
  read -r columns rows <<<"$size"
  session=small$columns$rows
  h_start "$session" "$columns" "$rows" QUIRE_PUBLICATION="$book"
  h_expect_eq "$columns x $rows: refused with exit code 1" "$(h_wait_exit "$session")" 1
  h_expect_eq "$columns x $rows: the alternate screen was never entered" "$(h_modes "$session")" "0 1 0 0"
  h_capture "$session"
  h_expect_screen_matches "$columns x $rows: the reason" "$session" \
    "^quire: the terminal is $columns x $rows; quire needs at least 80 x 24\$"
done

# Not a terminal at all: refused, and not one byte of terminal control written.
out=$(QUIRE_PUBLICATION="$book" "$QUIRE_BIN" </dev/null 2>"$H_DIR/err")
code=$?
h_expect_eq "no terminal: exit code 1" "$code" 1
h_expect_eq "no terminal: the reason" "$(cat "$H_DIR/err")" "quire: standard input and output must be a terminal"
h_expect_eq "no terminal: nothing on standard output" "$out" ""

h_start term 80 25 QUIRE_PUBLICATION="$book" TERM=no-such-terminal
h_expect_eq "unknown TERM: exit code 1" "$(h_wait_exit term)" 1
h_expect_screen_matches "unknown TERM: the reason" term '^quire: the terminal type "no-such-terminal" is not known$'

# Terminals that cannot show the picture, refused before anything is sent to
# them: one without cursor addressing or clearing, one that can address the
# cursor but not clear (its entry compiled here).
mkdir -p "$H_DIR/terminfo"
printf 'noclear|addresses the cursor but cannot clear,\n\tcols#80, lines#25, bel=^G, cr=\\r,\n\tcup=\\E[%%i%%p1%%d;%%p2%%dH,\n' \
  >"$H_DIR/noclear.src"
tic -o "$H_DIR/terminfo" "$H_DIR/noclear.src" 2>/dev/null
for case in "dumb:move the cursor or clear the screen" "noclear:clear the screen"; do
  term=${case%%:*}
  h_start "t$term" 80 25 QUIRE_PUBLICATION="$book" TERM="$term" TERMINFO="$H_DIR/terminfo"
  h_expect_eq "TERM=$term: exit code 1" "$(h_wait_exit "t$term")" 1
  h_expect_eq "TERM=$term: terminal untouched" "$(h_modes "t$term")" "0 1 0 0"
  h_capture "t$term"
  h_expect_row_matches "TERM=$term: the shell's line" 1 '^shell line before the reader *$'
  h_expect_row_matches "TERM=$term: the reason" 2 "^quire: the terminal type \"$term\" cannot ${case#*:} *\$"
  h_expect_row_matches "TERM=$term: nothing after it" 3 '^ *$'
done

h_start adapter 80 25 QUIRE_PUBLICATION="$book" QUIRE_ADAPTER=hercules
h_expect_eq "bad QUIRE_ADAPTER: exit code 1" "$(h_wait_exit adapter)" 1
h_expect_screen_matches "bad QUIRE_ADAPTER: the reason" adapter \
  '^quire: QUIRE_ADAPTER "hercules" is not one of mda, cga, ega, vga, vga-mono$'

h_start colours 80 25 QUIRE_PUBLICATION="$book" QUIRE_COLOURS=rgb
h_expect_eq "bad QUIRE_COLOURS: exit code 1" "$(h_wait_exit colours)" 1
h_expect_screen_matches "bad QUIRE_COLOURS: the reason" colours \
  '^quire: QUIRE_COLOURS "rgb" is not one of terminal, cga$'

h_finish
