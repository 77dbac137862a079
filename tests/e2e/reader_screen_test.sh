#!/usr/bin/env bash
# The reader in an 80 x 25 terminal: the first screen with its frame rows and
# colours, paging and the position indicator, the horizontal shift and its
# markers, Alt-C, and "Q" giving the terminal back with exit code 0.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)
h_start r 80 25 QUIRE_PUBLICATION="$book"
h_wait_text r 'Sample Book' && h_settle r
h_capture r

h_expect_row "title row: title at the left, hint ending in column 80" 1 \
  "Sample Book$(printf '%53s' '') <H>elp, <I>nfo "
h_expect_attr "title row in the bar colour of scheme 0 (70h)" 1 1 80 70
h_expect_row "first line in row 2" 2 "Chapter One"
h_expect_attr "text colour 07h" 2 1 80 07
h_expect_row "formatting bytes are not shown" 3 "Plain text with a bold word and an underlined one."
h_expect_attr "a bold run in 0Eh" 3 19 22 0E
h_expect_attr "an underlined run in 0Fh" 3 36 45 0F
h_expect_attr "plain text around them in 07h" 3 1 18 07
h_expect_row "a line wider than the screen ends in the marker" 4 "$(printf '%70s' '' | tr ' ' .)012345678»"
h_expect_row "row 24 is the last of the text window" 24 "Line 23 of the sample book."
h_expect_row_matches "status row: position indicator 23 and 19%" 25 '^ L:   23  19% ↑/↓, PgUp/Dn,Hm,End, <F>ind, <R>epeat, +<Q>uit $'
h_expect_attr "status row in the bar colour" 25 1 80 70
h_expect_eq "alternate screen on, cursor hidden, keypad mode" "$(h_modes r)" "1 0 1 1"

h_keys r NPage
h_capture r
h_expect_row "PgDn: the window starts 22 lines on" 2 "Line 23 of the sample book."
h_expect_row_matches "PgDn: indicator 45 and 38%" 25 '^ L:   45  38% '
h_keys r NPage NPage NPage NPage NPage
h_capture r
h_expect_row_matches "PgDn stops at the end: 120 and 100%" 25 '^ L:  120 100% '
h_expect_row "paging stops once the last line is in view: top line 111" 11 "Line 120 of the sample book."
h_expect_row "the window is blank after the last line" 12 ""
h_keys r Home
h_capture r
h_expect_row "Home: back to line 1" 2 "Chapter One"

h_keys r C-Right
h_capture r
# "Line 4 of" shifted by 8: column 1 would show the "f", the marker stands there instead.
h_expect_row "Ctrl-Right shifts by 8 columns and marks column 1" 5 "« the sample book."
h_expect_row "the marker stands on every row" 2 "«ne"
h_expect_row "the wide line still has text to the right" 4 "«$(printf '%61s' '' | tr ' ' .)0123456789ABCDEFG»"
h_keys r BTab
h_capture r
h_expect_row "Shift-Tab shifts back" 5 "Line 4 of the sample book."

h_keys r M-c
h_capture r
h_expect_attr "Alt-C: scheme 1, the publication's own bar colour 4Fh" 1 1 80 4F
h_expect_attr "Alt-C: the publication's own text colour 1Fh" 2 1 80 1F
h_expect_attr "Alt-C: its bold colour 1Eh" 3 19 22 1E
h_keys r M-c
h_capture r
h_expect_attr "Alt-C again: scheme 2, bar 40h" 1 1 80 40
h_expect_attr "scheme 2 bold colour 0Ch" 3 19 22 0C

th send-keys -t r q
h_expect_eq "Q ends with exit code 0" "$(h_wait_exit r)" 0
h_expect_eq "terminal given back: main screen, cursor shown, keypad off" "$(h_modes r)" "0 1 0 0"
if h_line_modes_kept r; then h_pass "line modes as before"; else h_fail "line modes as before"; fi
h_capture r
h_expect_row_matches "the shell's screen is as it was" 1 '^shell line before the reader *$'

h_finish
