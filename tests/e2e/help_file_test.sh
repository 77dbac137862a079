#!/usr/bin/env bash
# HELP.DOC is found wherever its full path is longer than the 80 characters the
# reader keeps for its name: beside the reader (in the working directory) and
# along PATH, at 79, 80, 81 and 120 characters; the title row then names F1.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture menu)
# The reader started in a directory of our choosing.
cat >"$H_DIR/in-dir.sh" <<'SCRIPT'
cd "$RUN_DIR" && exec "$REAL_QUIRE" "$@"
SCRIPT
elsewhere=$H_DIR/elsewhere
mkdir -p "$elsewhere"

# start_in SESSION DIRECTORY [VAR=value ...]
start_in() {
  local session=$1 directory=$2
  shift 2
  QUIRE_BIN="sh" h_start "$session" 80 25 QUIRE_PUBLICATION="$book" RUN_DIR="$directory" \
    REAL_QUIRE="$QUIRE_BIN" "$@" -- "$H_DIR/in-dir.sh"
  h_wait_text "$session" 'Menu Book' && h_settle "$session"
  h_capture "$session"
}

start_in none "$elsewhere"
h_expect_row_matches "no HELP.DOC: no F1 on the title row" 1 ' <M>enu, <I>nfo $'

for length in 79 80 81 120; do
  directory=$H_DIR/
  directory=$directory$(printf '%*s' $((length - ${#directory} - 9)) '' | tr ' ' d)
  mkdir -p "$directory"
  echo "help text" >"$directory/HELP.DOC"
  h_expect_eq "the full path is $length characters" "${#directory}" $((length - 9))

  start_in "cwd$length" "$directory"
  h_expect_row_matches "$length characters, in the working directory: F1" 1 ' F1, <M>enu, <I>nfo $'
  start_in "path$length" "$elsewhere" PATH="$directory:$PATH"
  h_expect_row_matches "$length characters, along PATH: F1" 1 ' F1, <M>enu, <I>nfo $'
  rm -rf "$directory"
done

h_finish
