#!/usr/bin/env bash
# HELP.DOC is found wherever its full path is longer than the 80 characters the
# reader keeps for its name: beside the reader (in the working directory) and
# along PATH, at 79, 80, 81 and 120 characters. The title row then names F1,
# and F1 shows that very file. With none around, F1 shows the help the reader
# carries inside itself.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture menu)
elsewhere=$H_DIR/elsewhere
mkdir -p "$elsewhere"
plain_path=/usr/local/bin:/usr/bin:/bin

# start_in SESSION DIRECTORY PATH
start_in() {
  H_CWD=$2 h_start "$1" 80 25 QUIRE_PUBLICATION="$book" PATH="$3"
  h_wait_text "$1" 'Menu Book' && h_settle "$1"
  h_capture "$1"
}

# The first line of the bundled HELP.DOC, inside the help window's frame.
built_in="^│$(head -1 "$QUIRE_SOURCE_DIR/books/HELP.DOC" | tr -d '\r') +│\$"
start_in none "$elsewhere" "$plain_path"
h_expect_row_matches "no HELP.DOC around: F1 on the title row all the same" 1 ' F1, <M>enu, <I>nfo $'
h_keys none F1
h_capture none
h_expect_row_matches "no HELP.DOC around: F1 shows the help carried inside" 3 "$built_in"

for length in 79 80 81 120; do
  directory=$H_DIR/
  directory=$directory$(printf '%*s' $((length - ${#directory} - 9)) '' | tr ' ' d)
  mkdir -p "$directory"
  h_expect_eq "the full path is $length characters" $((${#directory} + 9)) "$length"
  for where in cwd path; do
    session=$where$length
    printf 'Help at %s characters, %s\r\n' "$length" "$where" >"$directory/HELP.DOC"
    if [ "$where" = cwd ]; then
      start_in "$session" "$directory" "$plain_path"
    else
      start_in "$session" "$elsewhere" "$directory:$plain_path"
    fi
    h_expect_row_matches "$length characters, $where: F1 on the title row" 1 ' F1, <M>enu, <I>nfo $'
    h_keys "$session" F1
    h_capture "$session"
    h_expect_row_matches "$length characters, $where: F1 shows the file" 3 \
      "^│Help at $length characters, $where +│\$"
  done
  rm -rf "$directory"
done

# A book without menus names no F1 and looks for HELP.DOC at the first help
# key: a file made after the start is found then; with menus the start looked,
# and found the help carried inside.
small=$(h_fixture small)
later=$H_DIR/later
mkdir -p "$later"
H_CWD=$later h_start later_plain 80 25 QUIRE_PUBLICATION="$small" PATH="$plain_path"
h_wait_text later_plain 'Sample Book' && h_settle later_plain
H_CWD=$later h_start later_menu 80 25 QUIRE_PUBLICATION="$book" PATH="$plain_path"
h_wait_text later_menu 'Menu Book' && h_settle later_menu
printf 'Help: made after the start\r\n' >"$later/HELP.DOC"
h_keys later_plain h
h_capture later_plain
h_expect_row_matches "no menus, HELP.DOC made after the start: H shows it" 3 \
  "^│Help: made after the start +│\$"
h_keys later_menu F1
h_capture later_menu
h_expect_row_matches "menus, HELP.DOC made after the start: F1 shows what the start found" 3 \
  "$built_in"

h_finish
