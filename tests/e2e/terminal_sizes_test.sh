#!/usr/bin/env bash
# The reader in the terminal sizes people have: 80 x 24 without the title row,
# a window shrunk below 80 x 24 and grown back, a larger window with the
# picture centred (or in the corner with QUIRE_ALIGN=top-left).
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)
title_row="Sample Book$(printf '%53s' '') <H>elp, <I>nfo "

# expect_picture_at WHAT SESSION TOP LEFT: the first page of the 25-row
# picture with its first row on terminal row TOP + 1, first column LEFT + 1,
# and nothing around it.
expect_picture_at() {
  local what=$1 session=$2 top=$3 left=$4 rows columns row line
  h_capture "$session"
  rows=$(wc -l <"$H_DIR/screen.txt")
  columns=$(th display-message -p -t "$session" '#{pane_width}')
  picture() { line=$(h_row $((top + $1))); echo "${line:left:80}"; }
  h_expect_eq "$what: title row" "$(picture 1)" "$title_row"
  h_expect_eq "$what: first text line" "$(picture 2)" "Chapter One$(printf '%69s' '')"
  h_expect_eq "$what: last text line" "$(picture 24)" "Line 23 of the sample book.$(printf '%53s' '')"
  if picture 25 | grep -q -E '^ L:   23  19% ↑/↓'; then h_pass "$what: status row"; else
    h_fail "$what: status row" "got: $(picture 25)"
  fi
  h_expect_attr "$what: title row in the bar colour" $((top + 1)) $((left + 1)) $((left + 80)) 70
  h_expect_attr "$what: status row in the bar colour" $((top + 25)) $((left + 1)) $((left + 80)) 70
  # Around the picture: blank, in the terminal's own colours.
  local outside=""
  for ((row = 1; row <= rows; row++)); do
    line=$(h_row "$row")
    if ((row <= top || row > top + 25)); then
      [[ "$line" =~ ^\ *$ ]] || outside="$outside $row"
    else
      [[ "${line:0:left}" =~ ^\ *$ && "${line:left+80}" =~ ^\ *$ ]] || outside="$outside $row"
    fi
  done
  if [ -z "$outside" ]; then h_pass "$what: blank around the picture"; else
    h_fail "$what: blank around the picture" "rows with text outside:$outside"
  fi
  local colours
  colours=$(awk -v top="$top" -v left="$left" -v columns="$columns" '
    NR <= top || NR > top + 25 { if ($0 !~ /^(0\.)*$/ && length($0) > 0) print NR; next }
    { if (substr($0, 1, 2 * left) !~ /^(0\.)*$/ || substr($0, 2 * left + 161) !~ /^(0\.)*$/) print NR }
  ' "$H_DIR/colour.plane" | tr '\n' ' ')
  if [ -z "$colours" ]; then h_pass "$what: default colours around the picture"; else
    h_fail "$what: default colours around the picture" "rows with colours outside: $colours"
  fi
}

# 80 x 24: the 25-row picture without its title row; paging and a question work.
h_start t24 80 24 QUIRE_PUBLICATION="$book"
h_wait_text t24 'Chapter One' && h_settle t24
h_capture t24
h_expect_row "80 x 24: the first text line on row 1" 1 "Chapter One"
h_expect_row "80 x 24: the last text line on row 23" 23 "Line 23 of the sample book."
h_expect_row_matches "80 x 24: the status row on row 24" 24 '^ L:   23  19% ↑/↓, PgUp/Dn,Hm,End, <F>ind, <R>epeat, +<Q>uit $'
h_expect_attr "80 x 24: the status row in the bar colour" 24 1 80 70
h_keys t24 NPage
h_capture t24
h_expect_row "80 x 24: PgDn moves on by 22 lines" 1 "Line 23 of the sample book."
h_expect_row_matches "80 x 24: PgDn indicator 45 and 38%" 24 '^ L:   45  38% '
th send-keys -t t24 Escape
h_wait_text t24 'Quit\? \(Y/N\) Y' && h_settle t24
h_expect_eq "80 x 24: the quit question's cursor on its Y, row 24" \
  "$(th display-message -p -t t24 '#{cursor_flag} #{cursor_x},#{cursor_y}')" "1 14,23"
h_keys t24 n
h_capture t24
h_expect_row_matches "80 x 24: N closes the question" 24 '^ L:   45  38% '
th send-keys -t t24 Escape
h_wait_text t24 'Quit\? \(Y/N\) Y' && h_settle t24
th send-keys -t t24 y
h_expect_eq "80 x 24: Y ends with exit code 0" "$(h_wait_exit t24)" 0
h_expect_eq "80 x 24: terminal given back" "$(h_modes t24)" "0 1 0 0"

# Shrunk below 24 rows: the notice, keys are not taken; grown back: the same page.
h_start rs 80 25 QUIRE_PUBLICATION="$book"
h_wait_text rs 'Sample Book' && h_settle rs
h_keys rs NPage
th resize-window -t rs -x 80 -y 20
h_wait_text rs '^The terminal is 80 x 20: quire needs at least 80 x 24\.' && h_settle rs
h_capture rs
h_expect_row_matches "80 x 20: one line of notice" 1 "^The terminal is 80 x 20: quire needs at least 80 x 24\. *$"
h_expect_row_matches "80 x 20: nothing else" 2 '^ *$'
h_keys rs NPage NPage
th resize-window -t rs -x 60 -y 25
h_wait_text rs '^The terminal is 60 x 25: quire needs' && h_settle rs
h_pass "60 x 25: the notice follows the size"
th resize-window -t rs -x 80 -y 25
h_wait_text rs '^ L:   45 ' && h_settle rs
h_capture rs
h_expect_row "80 x 25 again: the page as before the shrinking" 2 "Line 23 of the sample book."
h_expect_row_matches "80 x 25 again: the keys behind the notice were not taken" 25 '^ L:   45  38% '
h_expect_row "80 x 25 again: the title row" 1 "$title_row"
th send-keys -t rs q
h_expect_eq "after the notice: Q ends with exit code 0" "$(h_wait_exit rs)" 0

# Larger windows: centred, and centred again after a resize.
h_start big 120 40 QUIRE_PUBLICATION="$book"
h_wait_text big 'Sample Book' && h_settle big
expect_picture_at "120 x 40 centred" big 7 20
th resize-window -t big -x 100 -y 30
h_wait_text big '^ {10}Sample Book' && h_settle big
expect_picture_at "100 x 30 centred again" big 2 10
th send-keys -t big q
h_expect_eq "centred: Q ends with exit code 0" "$(h_wait_exit big)" 0

# Centred at 50 rows too, where the window is wider only.
h_start wide50 100 50 QUIRE_PUBLICATION="$book"
h_wait_text wide50 'Sample Book' && h_settle wide50
h_capture wide50
h_expect_row_matches "100 x 50: 50 rows, 10 columns in" 50 '^ {10} L:   48  40% '

h_start corner 120 40 QUIRE_PUBLICATION="$book" QUIRE_ALIGN=top-left
h_wait_text corner 'Sample Book' && h_settle corner
expect_picture_at "QUIRE_ALIGN=top-left" corner 0 0

h_start align 80 25 QUIRE_PUBLICATION="$book" QUIRE_ALIGN=middle
h_expect_eq "bad QUIRE_ALIGN: exit code 1" "$(h_wait_exit align)" 1
h_expect_screen_matches "bad QUIRE_ALIGN: the reason" align \
  '^quire: QUIRE_ALIGN "middle" is not one of centre, top-left$'

h_finish
