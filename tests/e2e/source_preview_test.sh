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
# --from reads a source in the format it names, whatever its name.
printf 'a line of a log\n' >"$H_DIR/build.log"
run "--from text before a log" 1 "$no_terminal" "$QUIRE_BIN" --from text build.log
run "--from markdown and --section-levels" 1 "$no_terminal" \
  "$QUIRE_BIN" --from markdown --section-levels 1 build.log
run "--from an unknown format" 1 "quire: --from takes markdown, text or qsrc" \
  "$QUIRE_BIN" --from pdf build.log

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

# Plain text: its lines as written, a manual page's overstruck NAME in the
# bold colour, Cyrillic transliterated; the summary warning is printed
# before the terminal is taken.
printf 'N\bNA\bAM\bME\bE\n\tls \xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb\n' >"$H_DIR/notes.txt"
run "a text file" 1 "notes.txt:2:5: warning: 4 characters without a code page 437 form were transliterated or replaced: 'ф' (U+0444) once, 'а' (U+0430) once, 'й' (U+0439) once, 'л' (U+043B) once (--characters strict makes each one a fault)
$no_terminal" "$QUIRE_BIN" notes.txt
H_CWD=$H_DIR h_start txt 80 25 -- notes.txt
h_wait_text txt 'fayl' && h_settle txt
h_capture txt
h_expect_row_matches "quire notes.txt: the title row" 1 '^notes\.txt +'
h_expect_row "quire notes.txt: the bold line" 2 "NAME"
h_expect_row "quire notes.txt: the tab expanded" 3 "        ls fayl"
h_expect_attr "quire notes.txt: NAME in the bold colour" 2 1 4 0E
h_expect_attr "quire notes.txt: the rest in the text colour" 3 9 15 07
th send-keys -t txt q
h_expect_eq "quire notes.txt: Q ends it" "$(h_wait_exit txt)" 0

h_finish
