#!/usr/bin/env bash
# A source named instead of a book is bound in memory and shown: a preview
# in one step. A source with faults gets the binder's messages and exit
# code 1, before the terminal is touched.
. "$(dirname "$0")/harness.sh"

cat >"$H_DIR/book.qsrc" <<'SRC'
@title Preview Book
@section First
The {b}first{/b} line of the preview.
@section Second
The second section.
SRC
cat >"$H_DIR/book.md" <<'SRC'
---
title: Markdown Preview
---
# Only

A paragraph in *Markdown*.
SRC
printf 'x\n[X nope]\n@titel Book\n' >"$H_DIR/bad.qsrc"
faults="bad.qsrc:2:1: program line: no ':' before the command, as in [X:command]caption
bad.qsrc:3:1: unknown directive @titel (did you mean @title?); a text line that begins with '@' is written '@@'"

# run WHAT CODE STDERR COMMAND...: without a terminal the reader stops right
# after finding its publication, so "not a terminal" means it was bound.
run() {
  local what=$1 code=$2 err=$3
  shift 3
  (cd "$H_DIR" && "$@" </dev/null >/dev/null 2>"$H_DIR/err")
  h_expect_eq "$what: exit code" "$?" "$code"
  h_expect_eq "$what: messages" "$(cat "$H_DIR/err")" "$err"
}
no_terminal="quire: standard input and output must be a terminal"
run "a good source" 1 "$no_terminal" "$QUIRE_BIN" book.qsrc
run "a faulty source" 1 "$faults" "$QUIRE_BIN" bad.qsrc
run "a faulty source by QUIRE_PUBLICATION" 1 "$faults" env QUIRE_PUBLICATION=bad.qsrc "$QUIRE_BIN"
run "a missing source" 1 "gone.qsrc:1:1: cannot read the source file: no such file" "$QUIRE_BIN" gone.qsrc
# --section-levels binds a Markdown source with the levels given, and only that.
run "--section-levels before a Markdown source" 1 "$no_terminal" "$QUIRE_BIN" --section-levels 1 book.md
run "--section-levels before a quire source" 1 \
  "quire: --section-levels is for a Markdown source (.md), bound as it is shown" \
  "$QUIRE_BIN" --section-levels 1 book.qsrc
run "--section-levels out of range" 1 "quire: --section-levels takes 1 to 6" \
  "$QUIRE_BIN" --section-levels 9 book.md

# On the screen: the source's own book, its sections and menu.
H_CWD=$H_DIR h_start qsrc 80 25 -- book.qsrc
h_wait_text qsrc 'First' && h_settle qsrc
h_capture qsrc
h_expect_screen_matches "quire book.qsrc: the section menu of the bound source" qsrc 'Second'
th send-keys -t qsrc Enter
h_wait_text qsrc 'line of the preview' && h_settle qsrc
h_capture qsrc
h_expect_row_matches "quire book.qsrc: the title row" 1 '^Preview Book +'
h_expect_row "quire book.qsrc: its first line" 2 "The first line of the preview."
th send-keys -t qsrc q
h_expect_eq "quire book.qsrc: Q ends it" "$(h_wait_exit qsrc)" 0

H_CWD=$H_DIR h_start md 80 25 QUIRE_PUBLICATION="$H_DIR/book.md" --
h_wait_text md 'A paragraph in' && h_settle md
h_capture md
h_expect_row_matches "QUIRE_PUBLICATION=book.md: the title row" 1 '^Markdown Preview +'
h_expect_row "QUIRE_PUBLICATION=book.md: the heading" 2 "  Only"
h_expect_row "QUIRE_PUBLICATION=book.md: the paragraph" 5 "  A paragraph in Markdown."
th send-keys -t md q
h_expect_eq "QUIRE_PUBLICATION=book.md: Q ends it" "$(h_wait_exit md)" 0

h_finish
