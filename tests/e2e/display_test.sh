#!/usr/bin/env bash
# Which PC display the terminal stands for: the text rows from its height and
# the adapter, the monochrome picture of a monochrome adapter, and a resize
# taken up at once.
. "$(dirname "$0")/harness.sh"

book=$(h_fixture small)

# The frame rows of a layout with ROWS text rows, centred TOP rows down: status
# row at ROWS, the last line of the first page in row ROWS - 1, the rows
# around blank.
expect_layout() {
  local session=$1 what=$2 rows=$3 indicator=$4 top=${5:-0}
  h_wait_text "$session" 'Sample Book' && h_settle "$session"
  h_capture "$session"
  h_expect_row "$what: title row" $((top + 1)) "Sample Book$(printf '%53s' '') <H>elp, <I>nfo "
  h_expect_row "$what: last text row" $((top + rows - 1)) "Line $((rows - 2)) of the sample book."
  h_expect_row_matches "$what: status row $rows" $((top + rows)) "^ L:$indicator ↑/↓"
  h_expect_attr "$what: status row in the bar colour" $((top + rows)) 1 80 70
  if [ $((top + rows)) -lt "$(wc -l <"$H_DIR/screen.txt")" ]; then
    h_expect_row_matches "$what: nothing below the status row" $((top + rows + 1)) '^ *$'
  fi
  if [ "$top" -gt 0 ]; then
    h_expect_row_matches "$what: nothing above the title row" "$top" '^ *$'
  fi
}

h_start v50 80 50 QUIRE_PUBLICATION="$book"
expect_layout v50 "VGA at 80 x 50" 50 "   48  40%"
h_keys v50 NPage
h_capture v50
h_expect_row "50 rows: PgDn moves on by 47 lines" 2 "Line 48 of the sample book."
h_expect_row_matches "50 rows: indicator 95 and 79%" 50 '^ L:   95  79% '
th send-keys -t v50 q
h_expect_eq "50 rows: Q ends with exit code 0" "$(h_wait_exit v50)" 0

h_start v43 80 43 QUIRE_PUBLICATION="$book"
expect_layout v43 "VGA at 80 x 43" 43 "   41  34%"
h_start v49 80 49 QUIRE_PUBLICATION="$book"
expect_layout v49 "VGA at 80 x 49 uses 43 rows, centred" 43 "   41  34%" 3
h_start ega 80 50 QUIRE_PUBLICATION="$book" QUIRE_ADAPTER=ega
expect_layout ega "EGA at 80 x 50 uses 43 rows, centred" 43 "   41  34%" 3
h_start cga 80 50 QUIRE_PUBLICATION="$book" QUIRE_ADAPTER=cga
expect_layout cga "CGA at 80 x 50 uses 25 rows, centred" 25 "   23  19%" 12

# A wider terminal with QUIRE_ALIGN=top-left: the 80 columns at the left,
# nothing beside or below them.
h_start wide 100 30 QUIRE_PUBLICATION="$book" QUIRE_ALIGN=top-left
h_wait_text wide 'Sample Book' && h_settle wide
h_capture wide
h_expect_row_matches "100 x 30: the title row ends at column 80" 1 '^Sample Book {53} <H>elp, <I>nfo *$'
h_expect_row_matches "100 x 30: status row 25" 25 '^ L:   23  19% ↑/↓'
h_expect_row_matches "100 x 30: nothing below it" 26 '^ *$'

# A monochrome adapter: bright foreground as bold, a light background as
# reverse video, and no colour at all, on a colour terminal as well.
for setting in "QUIRE_ADAPTER=mda" "NO_COLOR=1"; do
  session=m${setting%%=*}
  h_start "$session" 80 25 QUIRE_PUBLICATION="$book" "$setting"
  h_wait_text "$session" 'Sample Book' && h_settle "$session"
  h_capture "$session"
  # Blank cells in plain 07h are erased, not written, so capture-pane leaves them out.
  h_expect_row_matches "$setting: the text as ever" 3 '^Plain text with a bold word and an underlined one\. *$'
  h_expect_flags "$setting: title row (70h) in reverse video" 1 1 80 8
  h_expect_flags "$setting: text (07h) plain" 2 1 11 0
  h_expect_flags "$setting: bold run (0Eh) bold" 3 19 22 1
  h_expect_flags "$setting: underline role (0Fh) bold" 3 36 45 1
  h_expect_flags "$setting: plain text around them" 3 1 18 0
  h_expect_flags "$setting: status row in reverse video" 25 1 80 8
  if grep -q -E $'\e\\[([0-9;]*;)?(3[0-8]|4[0-8]|9[0-7]|10[0-7])[;m]' "$H_DIR/screen.sgr"; then
    h_fail "$setting: no colours are sent" "$(grep -o -E $'\e\\[[0-9;]*m' "$H_DIR/screen.sgr" | sort -u | cat -v | tr '\n' ' ')"
  else
    h_pass "$setting: no colours are sent"
  fi
done

# A terminal with direct colour gets the exact CGA colours.
if infocmp tmux-direct >/dev/null 2>&1; then
  h_start direct 80 25 QUIRE_PUBLICATION="$book" TERM=tmux-direct
  h_wait_text direct 'Sample Book' && h_settle direct
  h_capture direct
  h_expect_attr "direct colour: title row 70h" 1 1 80 70
  h_expect_attr "direct colour: bold run 0Eh" 3 19 22 0E
  if grep -q $'\e\\[38;2;255;255;85m' "$H_DIR/screen.sgr"; then
    h_pass "direct colour: yellow as CGA's FFFF55"
  else
    h_fail "direct colour: yellow as CGA's FFFF55" "$(head -c 300 "$H_DIR/screen.sgr" | cat -v)"
  fi
else
  echo "note: no terminfo entry tmux-direct (package ncurses-term); direct colour not checked"
fi

# No locale in the environment (as in CI): the reader still draws code page 437.
h_start nolocale 80 25 QUIRE_PUBLICATION="$book" LANG= LC_ALL= LC_CTYPE=
h_wait_text nolocale 'Sample Book' && h_settle nolocale
h_capture nolocale
h_expect_row "no locale set: the glyphs outside ASCII still shown" 4 "$(printf '%70s' '' | tr ' ' .)012345678»"
h_expect_row_matches "no locale set: the arrows of the status row" 25 '^ L:   23  19% ↑/↓, '

# Alt-C does nothing on a monochrome screen.
h_keys mQUIRE_ADAPTER M-c
h_capture mQUIRE_ADAPTER
h_expect_flags "mda: Alt-C changes nothing" 1 1 80 8

# A resize is taken up at once: the reader lays its screen out for the new
# rows while it waits, as after a program run, without a key.
h_start rs 80 50 QUIRE_PUBLICATION="$book"
h_wait_text rs 'Sample Book' && h_settle rs
th resize-window -t rs -x 80 -y 25
h_wait_text rs '^ L:   23 ' && h_settle rs
expect_layout rs "after shrinking to 25 rows" 25 "   23  19%"
th resize-window -t rs -x 80 -y 50
h_wait_text rs '^ L:   48 ' && h_settle rs
expect_layout rs "after growing to 50 rows" 50 "   48  40%"
th send-keys -t rs q
h_expect_eq "after resizing: Q ends with exit code 0" "$(h_wait_exit rs)" 0

h_finish
