#!/usr/bin/env bash
# What is typed at the prompts is what is used: the text's accented letters in
# a search, "~/" as the home directory and UTF-8 host names in send to file,
# and the bell for a character that the code page lacks, which is not taken.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
home=$H_DIR/home
work=$H_DIR/work
mkdir -p "$home" "$work"
printf '@title Typed Book\n@output print-and-file\nLine one.\nThe menu ends with cr\xc3\xa8me br\xc3\xbbl\xc3\xa9e.\nLine three.\n' \
  >"$H_DIR/typed.qsrc"
"$QUIRE_BIND_BIN" "$H_DIR/typed.qsrc" -o "$H_DIR/typed.qpub" >/dev/null || { echo "FAIL: cannot bind"; exit 1; }
# The whole text as send to file writes it: two empty lines first, code page 437, CR LF.
printf '\r\n\r\nLine one.\r\nThe menu ends with cr\x8ame br\x96l\x82e.\r\nLine three.\r\n' >"$H_DIR/expected.txt"

bell() { th display-message -p -t "$1" '#{window_bell_flag}'; }

H_CWD=$work h_start t 80 25 QUIRE_PUBLICATION="$H_DIR/typed.qpub" HOME="$home"
h_wait_text t 'Typed Book' && h_settle t
h_expect_eq "no bell at the start" "$(bell t)" 0

# --- A search for a word with accents ------------------------------------------
h_keys t F
th send-keys -t t -l 'brûlée'
h_settle t
h_capture t
h_expect_row_matches "the prompt shows what was typed" 25 '^ Text to find: brûlée '
h_keys t Enter
h_keys t g
h_capture t
h_expect_row_matches "the line with the word is shown" 3 '^The menu ends with crème brûlée\. *$'
h_expect_attr "the word found is marked" 3 26 31 30
h_expect_attr "the text before it is not" 3 1 25 07
h_expect_eq "no bell for characters the code page has" "$(bell t)" 0

# --- "~/" and a name with an accent ----------------------------------------------
h_keys t t
h_keys t w
th send-keys -t t -l '~/café.txt'
h_settle t
h_capture t
h_expect_row_matches "the file name as typed" 25 '^ Filename to send to: ~/café\.txt '
h_keys t Enter
if cmp -s "$H_DIR/expected.txt" "$home/café.txt"; then
  h_pass "~/café.txt is café.txt in the home directory, named in UTF-8"
else
  h_fail "~/café.txt is café.txt in the home directory, named in UTF-8" \
    "home holds: $(ls -A "$home")" "work holds: $(ls -A "$work")"
fi
h_expect_eq "nothing lands in the working directory" "$(ls -A "$work")" ""

# --- A character the code page lacks ---------------------------------------------
h_keys t t
h_keys t w
th send-keys -t t -l 'a€b.txt'
h_settle t
h_capture t
h_expect_row_matches "the euro sign is not taken" 25 '^ Filename to send to: ab\.txt '
h_expect_eq "it rings the bell" "$(bell t)" 1
h_keys t Enter
if cmp -s "$H_DIR/expected.txt" "$work/ab.txt"; then h_pass "the rest of the name is used"; else
  h_fail "the rest of the name is used" "work holds: $(ls -A "$work")"
fi

h_keys t q
h_expect_eq "the reader ends as usual" "$(h_wait_exit t)" 0
h_finish
