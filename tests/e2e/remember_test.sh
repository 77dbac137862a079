#!/usr/bin/env bash
# The place remembered (QUIRE_REMEMBER=1) in the bundled manual: quit, start
# again and see the same page; the bound book shares the place of its image;
# without the setting the reader starts at the first line as ever. A setting
# the reader does not know is refused before the terminal is touched.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the built binder}"
: "${QUIRE_SOURCE_DIR:?QUIRE_SOURCE_DIR must name the source tree}"
book=$H_DIR/manual.qpub
bound=$H_DIR/manual-book
"$QUIRE_BIND_BIN" "$QUIRE_SOURCE_DIR/books/manual.qsrc" -o "$book" >/dev/null &&
  "$QUIRE_BIND_BIN" "$QUIRE_SOURCE_DIR/books/manual.qsrc" -o "$bound" --reader "$QUIRE_BIN" >/dev/null ||
  { echo "FAIL: cannot bind the manual"; exit 1; }
state=$H_DIR/state
status='^ L: .*<F>ind, <R>epeat, .*<Q>uit'

# open SESSION [VAR=value ...]: the manual up to its page (a section menu,
# where it opens at start, left with C, which on the page does nothing).
open() {
  local session=$1
  shift
  h_start "$session" 80 25 "$@"
  h_wait_text "$session" 'The quire Manual' && h_settle "$session"
  h_keys "$session" c
  h_wait_text "$session" "$status"
}

open first QUIRE_PUBLICATION="$book" QUIRE_REMEMBER=1 XDG_STATE_HOME="$state"
h_keys first NPage NPage Right Right
h_capture first
cp "$H_DIR/screen.txt" "$H_DIR/left.txt"
cp "$H_DIR/colour.plane" "$H_DIR/left.plane"
h_expect_row_matches "two pages on: the window ends at line 67" 25 '^ L:   67 '
th send-keys -t first q
h_expect_eq "Q ends with exit code 0" "$(h_wait_exit first)" 0

files=("$state"/quire/*.place)
h_expect_eq "one state file, under XDG_STATE_HOME/quire" "${#files[@]}:$([ -f "${files[0]}" ] && echo file)" "1:file"
h_expect_eq "owner-only" "$(stat -c %a "${files[0]}" "$state/quire" | tr '\n' ' ')" "600 700 "

same_page() {  # WHAT SESSION
  h_capture "$2"
  if cmp -s "$H_DIR/screen.txt" "$H_DIR/left.txt" && cmp -s "$H_DIR/colour.plane" "$H_DIR/left.plane"; then
    h_pass "$1"
  else
    h_fail "$1" "$(diff "$H_DIR/left.txt" "$H_DIR/screen.txt" | head -6)"
  fi
}

open again QUIRE_PUBLICATION="$book" QUIRE_REMEMBER=1 XDG_STATE_HOME="$state"
same_page "started again: the same page, shifted as it was" again
th send-keys -t again q
h_expect_eq "and Q ends it" "$(h_wait_exit again)" 0

# The bound book holds the same image: the same book, the same place.
QUIRE_BIN=$bound open boundbook QUIRE_REMEMBER=1 XDG_STATE_HOME="$state"
same_page "the bound book opens where its image was left" boundbook
th send-keys -t boundbook q
h_wait_exit boundbook >/dev/null

open plain QUIRE_PUBLICATION="$book" XDG_STATE_HOME="$state"
h_capture plain
h_expect_row_matches "without the setting: the first page as ever" 25 '^ L:   23 '
th send-keys -t plain q
h_wait_exit plain >/dev/null

# A damaged state file is passed over, and the end writes a good one again.
printf 'quire place 1\ntop x\n' >"${files[0]}"
open damaged QUIRE_PUBLICATION="$book" QUIRE_REMEMBER=1 XDG_STATE_HOME="$state"
h_capture damaged
h_expect_row_matches "a damaged state file: the first page, no message" 25 '^ L:   23 '
th send-keys -t damaged q
h_wait_exit damaged >/dev/null
h_expect_eq "and the end wrote a good one" "$(sed -n 3p "${files[0]}")" "top 1"

# Values a setting does not know: one line naming the setting and its values, exit code 1.
for setting in QUIRE_REMEMBER=yes QUIRE_EXPORT=latin1; do
  err=$(env QUIRE_PUBLICATION="$book" "$setting" "$QUIRE_BIN" 2>&1 </dev/null)
  code=$?
  case $setting in
    QUIRE_REMEMBER=*) want='quire: QUIRE_REMEMBER "yes" is not one of 0, 1' ;;
    *) want='quire: QUIRE_EXPORT "latin1" is not one of cp437, utf8' ;;
  esac
  h_expect_eq "$setting is refused" "$code:$err" "1:$want"
done
h_finish
