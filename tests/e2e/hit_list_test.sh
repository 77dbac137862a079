#!/usr/bin/env bash
# Key L in the bundled manual in an 80 x 25 terminal: after a search for
# "bookmark", every line that holds it in the section menu's list, the one the
# search showed highlighted; Down and Enter jump to the next as the search
# would, marked as the search marks it, and R goes on from there.
. "$(dirname "$0")/harness.sh"

book=$(h_manual)

status='^ L: .*<F>ind, <R>epeat, .*<Q>uit'
h_start s 80 25 QUIRE_PUBLICATION="$book"
h_wait_text s 'The quire Manual' && h_settle s
h_keys s c
h_wait_text s "$status"

h_keys s l
h_capture s
h_expect_row_matches "L before any search does nothing" 25 "$status"

h_keys s F b o o k m a r k Enter g
h_capture s
h_expect_row "the search's hit in line 16" 12 \
  "  bookmarks, marking a block, printing, sending text to a file, and"

h_keys s L
h_capture s
h_expect_row_matches "L: the list in the menu's frame, the header between its bands" 2 '^░+▒+▓+█ +The quire Manual +█▓+▒+░+$'
h_expect_screen_matches "the caption counts the lines" s '│ +[0-9]+ lines hold "bookmark" +│'
h_expect_screen_matches "an entry: the line's number and text" s '│      16  bookmarks, marking a block, printing, sending text to a file, and +│'
h_expect_row "the menu's message over the frame's bottom line" 25 \
  '└── Select with arrow keys, Enter to accept, <C>ancel, Escape or "Q" to quit ──┘'
row16=$(grep -n '│      16  bookmarks' "$H_DIR/screen.txt" | cut -d: -f1)
h_expect_attr "the hit the search showed is highlighted (menu style 2: 30h)" "$row16" 5 76 30
h_expect_attr "the next entry is not" $((row16 + 1)) 5 76 07
h_expect_row_matches "the next entry is line 89" $((row16 + 1)) '^│      89  The bookmark +│$'

h_keys s Down Enter
h_capture s
h_expect_row "Down, Enter: line 89 on the window's 11th row" 12 "  The bookmark"
h_expect_attr "its match is marked as a search marks it" 12 7 14 30
h_expect_row_matches "the status line is back, the window ending at line 101" 25 '^ L:  101 '

h_keys s R
h_capture s
h_expect_row_matches "R goes on after the chosen hit, to line 91" 12 '^  Press S to set the bookmark'
h_expect_row_matches "the window now ends at line 103" 25 '^ L:  103 '

th send-keys -t s q
h_expect_eq "Q ends with exit code 0" "$(h_wait_exit s)" 0
h_finish
