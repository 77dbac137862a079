#!/usr/bin/env bash
# Programs at any path: one found along PATH in a directory whose path is over
# 100 characters runs swapped to EMS, swapped to the disk and unswapped, under
# a short name that stands for the real path, and so does one named by an
# absolute path of more than 63 characters; the messages show the name as the
# line wrote it. In the working directory, which is searched first, an entry
# of the name that cannot run (a directory, a file without execute permission)
# is passed over and the search goes on along PATH.
. "$(dirname "$0")/harness.sh"

: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
swap=$H_DIR/swap
work=$H_DIR/work
mkdir -p "$swap" "$work"

long=$H_DIR/tools
while [ ${#long} -lt 110 ]; do long=$long/a-folder-of-tools; done
long=$long/bin
mkdir -p "$long"
# tool DIRECTORY NAME: a script that writes down where it ran from, what it
# was given and what the swap directory held meanwhile.
tool() {
  printf '#!/bin/sh\n{ echo "$0"; for a; do echo "[$a]"; done; ls -A "%s"; } >"%s"\necho ran\n' \
    "$swap" "$H_DIR/ran" >"$1/$2"
  chmod +x "$1/$2"
}
tool "$long" long-tool
# A name so long that even a name under a handle on its directory would not fit 63 characters.
long_name=a-tool-whose-own-name-is-long-enough-to-fill-most-of-the-field
tool "$long" "$long_name"
absolute=$H_DIR/abs
while [ ${#absolute} -lt 66 ]; do absolute=$absolute/x; done
mkdir -p "$absolute"
tool "$absolute" Abs-Tool

book() {
  printf '@title Path Book\nLine one of the book.\n%s\nLine three.\n' "$2" >"$H_DIR/$1.qsrc"
  "$QUIRE_BIND_BIN" "$H_DIR/$1.qsrc" -o "$H_DIR/$1.qpub" >/dev/null || { echo "FAIL: cannot bind $1"; exit 1; }
  echo "$H_DIR/$1.qpub"
}

# run SESSION WHAT BOOK PROGRAM REAL SWAPFILE [VAR=value...]: X runs the
# line's program PROGRAM, which ran from its real path REAL with its argument
# "one" while the swap directory held SWAPFILE (or nothing).
run() {
  local session=$1 what=$2 pub=$3 program=$4 real=$5 swapped=$6
  shift 6
  rm -f "$H_DIR/ran"
  H_CWD=$work h_start "$session" 80 25 QUIRE_PUBLICATION="$pub" PATH="$long:$PATH" \
    QUIRE_SWAP_DIR="$swap" "$@"
  h_wait_text "$session" 'Path Book' && h_settle "$session"
  th send-keys -t "$session" x
  h_wait_text "$session" 'Press any key' && h_settle "$session"
  h_capture "$session"
  # "Executing " and the name, as the console wraps it at column 80.
  local shown
  shown=$( (h_row 1; h_row 2) | tr -d '\n' | sed 's/ *$//')
  [ ${#program} -le 70 ] && shown=$(h_row 1 | sed 's/ *$//')
  h_expect_eq "$what: the name as the line wrote it" "$shown" "Executing $program"
  h_expect_eq "$what: it ran from its real path, with its argument, beside $([ -n "$swapped" ] && echo "a swap file" || echo "no swap file")" \
    "$(cat "$H_DIR/ran" 2>/dev/null)" "$(printf '%s\n[one]%s' "$real" "${swapped:+
$swapped}")"
  h_keys "$session" a
  h_keys "$session" q
  h_expect_eq "$what: the reader ends as usual" "$(h_wait_exit "$session")" 0
  h_expect_eq "$what: no swap file left" "$(ls -A "$swap")" ""
}

along=$(book along '[X:long-tool one]Run the tool')
unswapped=$(book unswapped '[X -S:long-tool one]Run the tool unswapped')
run ems "found along PATH, swapped to EMS" "$along" long-tool "$long/long-tool" ""
run disk "found along PATH, swapped to the disk" "$along" long-tool "$long/long-tool" 'qzswap1.$$$' \
  QUIRE_EMS_PAGES=0
run plain "found along PATH, unswapped" "$unswapped" long-tool "$long/long-tool" ""
longname=$(book longname "[X:$long_name one]Run the tool with the long name")
run longname "a long name along PATH, swapped to the disk" "$longname" "$long_name" \
  "$long/$long_name" 'qzswap1.$$$' QUIRE_EMS_PAGES=0
abs=$(book abs "[X:$absolute/Abs-Tool one]Run the tool by its path")
run abs "named by a path of ${#absolute} characters and more" "$abs" "$absolute/Abs-Tool" \
  "$absolute/Abs-Tool" 'qzswap1.$$$' QUIRE_EMS_PAGES=0

# --- Entries in the working directory that cannot run ----------------------------
tool "$long" shadow-tool
mkdir "$work/Shadow-Tool"
echo "not a program" >"$work/SHADOW-TOOL"
shadow=$(book shadow '[X:shadow-tool one]Run the tool behind them')
run shadow "a directory and a plain file of the name are passed over" "$shadow" shadow-tool \
  "$long/shadow-tool" ""
rm -rf "$work/Shadow-Tool" "$work/SHADOW-TOOL"

# A program of the name in the working directory still comes first.
tool "$work" Shadow-Tool
run first "a program in the working directory comes first" "$shadow" shadow-tool \
  "$work/Shadow-Tool" ""
rm -f "$work/Shadow-Tool"

# Nothing of the name can run: the name as written is handed to the run,
# which finds the file that cannot, as DOS would.
echo "not a program" >"$work/NOSUCH-TOOL"
chmod 644 "$work/NOSUCH-TOOL"
missing=$(book missing '[X:nosuch-tool]A tool that is not there')
H_CWD=$work h_start miss 80 25 QUIRE_PUBLICATION="$missing" PATH="$long:$PATH"
h_wait_text miss 'Path Book' && h_settle miss
th send-keys -t miss x
h_wait_text miss 'Press any key\.' && h_settle miss
h_capture miss
h_expect_row "a file of the name that cannot run is reported" 10 \
  "                  Cannot execute nosuch-tool   Press any key."
h_keys miss a
h_keys miss q
h_expect_eq "the reader goes on and ends as usual" "$(h_wait_exit miss)" 0

h_finish
