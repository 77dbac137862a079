#!/usr/bin/env bash
# A program run from the text may leave the terminal in any mode: insert
# mode, no autowrap, origin mode with a scrolling region, another character
# set shifted in, the keypad and cursor keys in application mode. When the
# reader takes the terminal back its page comes back cell for cell, and at
# its end every one of those modes is as a shell expects it.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
mkdir -p "$H_DIR/bin"
printf '#!/bin/sh\nprintf '"'"'%s'"'"'\necho messed up\n' \
  '\033[4h\033[?7l\033[5;10r\033[?6h\033(0\033)0\016\033=\033[?1h' >"$H_DIR/bin/mess"
chmod +x "$H_DIR/bin/mess"
printf '@title Modes Book\nLine one of the book, long enough to wrap were it not cut at the edge.\n%s\n%s\n' \
  '[X:mess]Leave every mode in a mess' 'Line three: lqqk and xx stay letters.' >"$H_DIR/modes.qsrc"
"$QUIRE_BIND_BIN" "$H_DIR/modes.qsrc" -o "$H_DIR/modes.qpub" >/dev/null || {
  echo "FAIL: cannot bind the book"
  exit 1
}

# tmux's view of the modes: insert, wrap, origin, cursor keys, keypad, the region.
modes() {
  th display-message -p -t "$1" \
    '#{insert_flag} #{wrap_flag} #{origin_flag} #{keypad_cursor_flag} #{keypad_flag} #{scroll_region_upper} #{scroll_region_lower}'
}

QUIRE_BIN=sh h_start modes 80 25 QUIRE_PUBLICATION="$H_DIR/modes.qpub" PATH="$H_DIR/bin:$PATH" \
  REAL_QUIRE="$QUIRE_BIN" -- -c '"$REAL_QUIRE"; code=$?; echo "lqqk after the reader"; exit $code'
h_wait_text modes 'Modes Book' && h_settle modes
h_capture modes
before=$(cat "$H_DIR/screen.txt" "$H_DIR/colour.plane")
th send-keys -t modes x
h_wait_text modes 'Press any key to return to text viewer' && h_settle modes
h_keys modes a
h_capture modes
h_expect_eq "the page comes back cell for cell" "$(cat "$H_DIR/screen.txt" "$H_DIR/colour.plane")" "$before"
h_keys modes Down Up
h_capture modes
h_expect_eq "and so does it after a scroll" "$(cat "$H_DIR/screen.txt" "$H_DIR/colour.plane")" "$before"
h_keys modes q
h_expect_eq "the reader ends as usual" "$(h_wait_exit modes)" 0
h_expect_eq "every mode as a shell expects it" "$(modes modes)" "0 1 0 0 0 0 24"
h_capture modes
h_expect_row_matches "text after the reader is in the ASCII set" 2 '^lqqk after the reader *$'

h_finish
