#!/usr/bin/env bash
# The plain reader opens the book named on its command line; a number stays a
# colour scheme, and a bound book, or a reader whose book QUIRE_PUBLICATION
# names, keeps the colour scheme as its only parameter; --help and --version
# are answered by every one of them.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)
no_publication="quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION"
no_terminal="quire: standard input and output must be a terminal"

# A bound book: the reader, the image and the trailer ("QUIREPUB", offset).
bound=$H_DIR/bound
cp "$QUIRE_BIN" "$bound"
size=$(stat -c %s "$QUIRE_BIN")
cat "$book" >>"$bound"
{
  printf 'QUIREPUB'
  for i in 0 1 2 3 4 5 6 7; do printf "\\$(printf '%03o' $(((size >> (8 * i)) & 255)))"; done
} >>"$bound"
chmod +x "$bound"

# Without a terminal the reader stops right after finding its publication:
# "not a terminal" shows the book was accepted, any other line why not.
# run WHAT CODE STDERR STDOUT-REGEX COMMAND...
run() {
  local what=$1 code=$2 err=$3 out=$4
  shift 4
  local got_out got_code
  got_out=$(cd "$H_DIR" && "$@" </dev/null 2>"$H_DIR/err")
  got_code=$?
  h_expect_eq "$what: exit code" "$got_code" "$code"
  h_expect_eq "$what: message" "$(cat "$H_DIR/err")" "$err"
  if grep -qE -- "$out" <<<"$got_out"; then h_pass "$what: output"; else
    h_fail "$what: output" "got:  $got_out" "want: /$out/"
  fi
}

cp "$book" "$H_DIR/7"
printf 'not a publication' >"$H_DIR/junk.qpub"
run "a book by name" 1 "$no_terminal" '^$' "$QUIRE_BIN" "$book"
run "a book and a scheme" 1 "$no_terminal" '^$' "$QUIRE_BIN" "$book" 7
run "a bound book by name" 1 "$no_terminal" '^$' "$QUIRE_BIN" "$bound"
run "a missing book" 1 "quire: cannot read publication nothing.qpub: No such file or directory" '^$' \
  "$QUIRE_BIN" nothing.qpub
run "a damaged book" 1 \
  "quire: damaged publication junk.qpub: the file is 17 bytes: neither a 101472-byte image nor a bound book with a trailer" \
  '^$' "$QUIRE_BIN" junk.qpub
run "a number is a scheme, even where a file has its name" 1 "$no_publication" '^$' "$QUIRE_BIN" 7
run "a book called 7 named with its path" 1 "$no_terminal" '^$' "$QUIRE_BIN" ./7
run "hexadecimal is a number too" 1 "$no_publication" '^$' "$QUIRE_BIN" '$A'
run "QUIRE_PUBLICATION set: the argument is not a book" 1 "$no_terminal" '^$' \
  env QUIRE_PUBLICATION="$book" "$QUIRE_BIN" nothing.qpub
run "--help" 0 "" '^usage: quire BOOK \[SCHEME\]' "$QUIRE_BIN" --help
run "-h" 0 "" '^usage: quire BOOK \[SCHEME\]' "$QUIRE_BIN" -h
run "--version" 0 "" '^quire [0-9]+\.[0-9]+\.[0-9]+$' "$QUIRE_BIN" --version
run "--help beside QUIRE_PUBLICATION" 0 "" '^usage:' env QUIRE_PUBLICATION="$book" "$QUIRE_BIN" --help
run "a bound book answers --version" 0 "" '^bound \(quire [0-9]+\.[0-9]+\.[0-9]+\)$' "$bound" --version
run "a bound book answers --help" 0 "" '^usage: bound \[SCHEME\]' "$bound" --help
run "a bound book's -h is a scheme" 1 "$no_terminal" '^$' "$bound" -h
run "a bound book takes no book" 1 "$no_terminal" '^$' "$bound" nothing.qpub

# On the screen: the named book in its own scheme (bar 70h) or the one given.
h_start plain 80 25 -- "$book"
h_wait_text plain 'Sample Book' && h_settle plain
h_capture plain
h_expect_row "quire BOOK: its title row" 1 "Sample Book$(printf '%53s' '') <H>elp, <I>nfo "
h_expect_attr "quire BOOK: its own scheme" 25 1 80 70
th send-keys -t plain q
h_expect_eq "quire BOOK: Q ends it" "$(h_wait_exit plain)" 0

h_start scheme 80 25 -- "$book" 7
h_wait_text scheme 'Sample Book' && h_settle scheme
h_capture scheme
h_expect_attr "quire BOOK 7: scheme 7" 25 1 80 1F
th send-keys -t scheme q
h_wait_exit scheme >/dev/null

# A scheme that is not a number gets its message and exit code 0, wherever it stands.
refused() {
  local session=$1 what=$2
  h_expect_eq "$what: exit code 0" "$(h_wait_exit "$session")" 0
  h_capture "$session"
  h_expect_row_matches "$what: the message" 3 '^Valid colours 0\.\.18 *$'
}
h_start abc 80 25 -- "$book" abc
refused abc "quire BOOK abc"
h_start named 80 25 QUIRE_PUBLICATION="$book" -- other.qpub
refused named "QUIRE_PUBLICATION set, quire other.qpub"
QUIRE_BIN=$bound h_start boundh 80 25 -- -h
refused boundh "a bound book's -h"

h_finish
