#!/usr/bin/env bash
# The bundled manual in an 80 x 25 terminal: its section menu at start, the
# jump to a chosen section, the info window giving the page back cell for
# cell, and the help window read from HELP.DOC in the current directory or
# along PATH, or, with none around, the help the reader carries inside itself.
. "$(dirname "$0")/harness.sh"

manual=$(dirname "$QUIRE_BIN")/quire-manual
if [ ! -x "$manual" ]; then
  echo "FAIL: the bundled manual is not built beside the reader ($manual)"
  exit 1
fi
mkdir -p "$H_DIR/empty" "$H_DIR/here" "$H_DIR/along"
printf 'Local help: from the current directory\r\nSecond line\r\n' >"$H_DIR/here/HELP.DOC"
printf 'Path help: found along PATH\r\n' >"$H_DIR/along/help.doc"
plain_path=/usr/local/bin:/usr/bin:/bin

# h_manual SESSION DIRECTORY PATH: the manual started in DIRECTORY with PATH.
h_manual() {
  H_CWD=$2 QUIRE_BIN=$manual h_start "$1" 80 25 PATH="$3"
  h_wait_text "$1" 'Select with arrow keys' && h_settle "$1"
}

# --- The section menu at start --------------------------------------------
h_manual m "$H_DIR/empty" "$plain_path"
h_capture m
h_expect_row_matches "menu: the publication's header between the bands" 2 '^░+▒+▓+█ +The quire Manual +█▓+▒+░+$'
h_expect_row "menu: the first entry" 11 "│                           Welcome                                            │"
h_expect_row "menu: the last entry" 19 "│                           Help, info and colours                             │"
h_expect_attr "menu: the first entry highlighted (style 2: 30h)" 11 29 53 30
h_expect_attr "menu: the others in 07h" 12 29 53 07
h_expect_row "menu: the message over the frame's bottom line" 25 \
  '└── Select with arrow keys, Enter to accept, <C>ancel, Escape or "Q" to quit ──┘'

h_keys m Down Down Down Enter
h_capture m
h_expect_row_matches "Enter: the title row names the chosen section" 1 '§-Sections and the menu +F1, <M>enu, <I>nfo $'
h_expect_row "Enter: the page starts at the section's first line" 2 \
  "  A publication can be divided into sections, each with a caption. When a"
h_expect_row_matches "Enter: the status row is back" 25 '^ L:  +[0-9]+ +[0-9]+% '

# --- The info window -------------------------------------------------------
th capture-pane -p -e -N -t m >"$H_DIR/page-before.sgr"
h_keys m i
h_capture m
h_expect_row_matches "I: the window's top line" 6 '^.{7} ┌─{61}┐ '
h_expect_row_matches "I: its first line centred" 8 '^.{7} │ {22}The quire Manual {23}│ '
h_expect_attr "I: white on blue" 8 9 71 1F
h_keys m x
th capture-pane -p -e -N -t m >"$H_DIR/page-after.sgr"
if cmp -s "$H_DIR/page-before.sgr" "$H_DIR/page-after.sgr"; then
  h_pass "any key gives the page back cell for cell"
else
  h_fail "any key gives the page back cell for cell" "$(diff "$H_DIR/page-before.sgr" "$H_DIR/page-after.sgr" | head -6)"
fi

# --- No help file around: the help carried inside ----------------------------
h_capture m
h_expect_row_matches "no help file around: F1 in the title row" 1 ' F1, <M>enu, <I>nfo $'
h_keys m F1
h_capture m
h_expect_row "F1 without a help file: the help carried inside" 3 \
  "│$(head -1 "$QUIRE_SOURCE_DIR/books/HELP.DOC" | tr -d '\r' | sed -e :a -e 's/^.\{1,77\}$/& /;ta')│"
h_keys m x
h_capture m
h_expect_row_matches "the key after the help window redraws the status row" 25 '^ L:  '
th send-keys -t m q
h_expect_eq "q ends the manual with exit code 0" "$(h_wait_exit m)" 0

# --- HELP.DOC in the current directory ---------------------------------------
h_manual here "$H_DIR/here" "$plain_path"
h_keys here c
h_capture here
h_expect_row_matches "help found: F1 offered in the title row" 1 ' F1, <M>enu, <I>nfo $'
th capture-pane -p -e -N -t here >"$H_DIR/here-before.sgr"
h_keys here F1
h_capture here
h_expect_row "F1: the frame with its title" 1 "┌──────────────────────────────────── Help ────────────────────────────────────┐"
h_expect_row "F1: row 2 stays blank" 2 "│                                                                              │"
h_expect_row "F1: the file's first line" 3 "│Local help: from the current directory                                        │"
h_expect_row "F1: the second line" 4 "│Second line                                                                   │"
h_expect_attr "F1: up to the colon in yellow" 3 2 12 1E
h_expect_attr "F1: the rest in white on blue" 3 13 79 1F
h_expect_row "F1: the prompt on the bottom line" 25 "└─────────────────────────────── Press any key ────────────────────────────────┘"
h_keys here x
th capture-pane -p -e -N -t here >"$H_DIR/here-after.sgr"
if cmp -s "$H_DIR/here-before.sgr" "$H_DIR/here-after.sgr"; then
  h_pass "after the help window the page and frame rows are as before"
else
  h_fail "after the help window the page and frame rows are as before" \
    "$(diff "$H_DIR/here-before.sgr" "$H_DIR/here-after.sgr" | head -6)"
fi
th send-keys -t here q
h_expect_eq "q ends it with exit code 0" "$(h_wait_exit here)" 0

# --- help.doc along PATH ------------------------------------------------------
h_manual along "$H_DIR/empty" "$H_DIR/along:$plain_path"
h_keys along c h
h_capture along
h_expect_row "H: help.doc found along PATH" 3 "│Path help: found along PATH                                                   │"
h_keys along x q
h_expect_eq "q ends it with exit code 0" "$(h_wait_exit along)" 0

h_finish
