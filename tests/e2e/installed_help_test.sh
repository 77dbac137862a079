#!/usr/bin/env bash
# Help after an install: the installed manual, run from an empty folder with
# no HELP.DOC along PATH, shows the HELP.DOC installed under its prefix
# (share/quire), else the one along XDG_DATA_DIRS, else the help the reader
# carries inside itself; one in the working directory still comes first. A
# standalone book copied into an empty folder shows help too. The title row
# names F1 in every case.
. "$(dirname "$0")/harness.sh"

build=$(dirname "$QUIRE_BIN")
stage=$H_DIR/stage
prefix=/opt/quire-e2e
installed=$stage$prefix
if ! DESTDIR=$stage cmake --install "$build" --prefix "$prefix" >"$H_DIR/install.log" 2>&1; then
  h_fail "the build installs under a DESTDIR prefix" "$(tail -5 "$H_DIR/install.log")"
  h_finish
fi
plain_path=/usr/local/bin:/usr/bin:/bin
mkdir -p "$H_DIR/empty" "$H_DIR/data/quire" "$H_DIR/nothing" "$H_DIR/here"
built_in=$(head -1 "$QUIRE_SOURCE_DIR/books/HELP.DOC" | tr -d '\r')

# help SESSION BOOK FOLDER WANT [VAR=value...]: BOOK started in FOLDER, past
# its section menu; F1 on the title row, and the help window's first line WANT.
help() {
  local session=$1 book=$2 folder=$3 want=$4
  shift 4
  H_CWD=$folder QUIRE_BIN=$book h_start "$session" 80 25 PATH="$plain_path" "$@"
  h_wait_text "$session" 'Select with arrow keys' && h_settle "$session"
  h_keys "$session" c
  h_capture "$session"
  h_expect_row_matches "$session: F1 on the title row" 1 ' F1, <M>enu, <I>nfo $'
  h_keys "$session" F1
  h_capture "$session"
  h_expect_row_matches "$session: the help window shows $want" 3 "^│$want +│\$"
  h_keys "$session" x q
  h_expect_eq "$session: the book ends as usual" "$(h_wait_exit "$session")" 0
}

manual=$installed/bin/quire-manual
# The installed file, told from the text carried inside by a line of its own.
printf 'Installed help: under the prefix\r\n' >"$installed/share/quire/HELP.DOC"
help installed "$manual" "$H_DIR/empty" 'Installed help: under the prefix' XDG_DATA_DIRS="$H_DIR/data"
printf 'Local help: in the working directory\r\n' >"$H_DIR/here/help.doc"
help local "$manual" "$H_DIR/here" 'Local help: in the working directory'

rm "$installed/share/quire/HELP.DOC"
printf 'Data help: along XDG_DATA_DIRS\r\n' >"$H_DIR/data/quire/Help.Doc"
help data "$manual" "$H_DIR/empty" 'Data help: along XDG_DATA_DIRS' XDG_DATA_DIRS="$H_DIR/nothing:$H_DIR/data"
help inside "$manual" "$H_DIR/empty" "$built_in" XDG_DATA_DIRS="$H_DIR/nothing"

# A standalone book alone in an empty folder, nothing installed anywhere near it.
mkdir -p "$H_DIR/lonely"
cp "$manual" "$H_DIR/lonely/book"
rm -rf "$stage"
help lonely "$H_DIR/lonely/book" "$H_DIR/lonely" "$built_in" XDG_DATA_DIRS="$H_DIR/nothing"

h_finish
