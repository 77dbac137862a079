#!/usr/bin/env bash
# Finding text in the bundled manual in an 80 x 25 terminal: the hit on the
# window's 11th row with the match marked, the repeat with R to the next hit,
# and a miss showing its message for a moment before the status line returns.
. "$(dirname "$0")/harness.sh"

book=$(h_manual)

status='^ L: .*<F>ind, <R>epeat, .*<Q>uit'
h_start s 80 25 QUIRE_PUBLICATION="$book"
h_wait_text s 'The quire Manual' && h_settle s
# The section menu, where it opens at start, is left with C; on the page C does nothing.
h_keys s c
h_wait_text s "$status"

h_keys s F
h_capture s
h_expect_row_matches "F asks for the text" 25 '^ Text to find: '
h_keys s b o o k m a r k Enter
h_capture s
h_expect_row_matches "then for the scope, global by default" 25 '^ <G>lobal or <L>ocal search\? G '
h_keys s g
h_capture s
# Line 16 of the manual, after its margin of 2; the window starts at line 6.
h_expect_row "the hit in line 16 stands on the window's 11th row" 12 \
  "  bookmarks, marking a block, printing, sending text to a file, and"
h_expect_attr "the match is marked black on cyan" 12 3 10 30
h_expect_attr "the rest of the line is not" 12 11 30 07
h_expect_row_matches "the status line is back, the window ending at line 28" 25 '^ L:   28 '

h_keys s R
h_capture s
h_expect_row "R: the next hit, line 89, on the same row" 12 "  The bookmark"
h_expect_attr "its match is marked" 12 7 14 30
h_expect_attr "the underlined word before it keeps its colour" 12 3 5 0F
h_expect_row_matches "the window now ends at line 101" 25 '^ L:  101 '

th send-keys -t s F
h_wait_text s '^ Text to find: bookmark'
th send-keys -t s z q x w Enter
h_wait_text s '^ <G>lobal or <L>ocal search\? G '
start=$(h_now_ms)
th send-keys -t s Enter
if h_wait_text s '^ +- Global search unsuccessful -$' 1400; then
  h_pass "a miss shows its message"
fi
h_wait_text s "$status" 5000
shown=$(($(h_now_ms) - start))
if ((shown >= 1400)); then h_pass "the message stays for the pause"; else h_fail "the message stays for the pause" "status line back after $shown ms"; fi
h_capture s
h_expect_row "the view stays where it was" 12 "  The bookmark"

th send-keys -t s q
h_expect_eq "Q ends with exit code 0" "$(h_wait_exit s)" 0
h_finish
