#!/usr/bin/env bash
# Every way the reader ends, as one table: the keys the user has for it (exit
# code 0), a bad scheme parameter, Ctrl-C at every kind of key read and the
# signals INT, TERM and HUP while idle, searching, sending to a file,
# printing and while a child program runs (255). Each row checks the exit code, the terminal's modes and
# line modes exactly as found, the shell's screen back, no swap file left in
# the reader's swap directory, and where it applies an output file complete or
# (created and interrupted) removed, an appended one with its earlier bytes,
# and a print job complete or cancelled.
. "$(dirname "$0")/harness.sh"
. "$(dirname "$0")/cups_server.sh"

# The books are named in the table, which is read through eval.
# shellcheck disable=SC2034
small=$(h_fixture small)
# shellcheck disable=SC2034
big=$(h_fixture big)
manual=$(dirname "$QUIRE_BIN")/quire-manual.qpub
[ -s "$manual" ] || { echo "FAIL: the bound manual $manual is missing"; exit 1; }
W=$H_DIR/work
SWAP=$H_DIR/swap
mkdir -p "$W" "$SWAP" "$H_DIR/helpdir"
printf 'Help for the ways out\r\n' >"$H_DIR/helpdir/HELP.DOC"
plain_path=/usr/local/bin:/usr/bin:/bin

# Programs named in a book: one that waits (and says which process it is),
# one that ends at once. The job shell runs the reader as a job of its own,
# as an interactive shell does, so that Ctrl-C typed while a child runs
# reaches only the reader's process group.
: "${QUIRE_BIND_BIN:?QUIRE_BIND_BIN must name the binder}"
mkdir -p "$H_DIR/bin"
printf '#!/bin/sh\necho $$ >"%s/child.pid"\necho running\nexec sleep 30\n' "$H_DIR" >"$H_DIR/bin/wait-tool"
printf '#!/bin/sh\necho done\n' >"$H_DIR/bin/quick-tool"
printf '#!/bin/bash\nset -m\n"%s" "$@"\n' "$QUIRE_BIN" >"$H_DIR/job-shell"
chmod +x "$H_DIR/bin/wait-tool" "$H_DIR/bin/quick-tool" "$H_DIR/job-shell"
printf '@title Program Book\nLine one.\n[X:wait-tool]Run and wait\n[X:quick-tool]Run at once\nLine four.\n' \
  >"$H_DIR/programs.qsrc"
"$QUIRE_BIND_BIN" "$H_DIR/programs.qsrc" -o "$H_DIR/programs.qpub" >/dev/null ||
  { echo "FAIL: cannot bind the program book"; exit 1; }
# shellcheck disable=SC2034
programs=$H_DIR/programs.qpub

# A small file system of the test's own that can be frozen: a writer on it
# then sleeps until it is thawed, so a key or a signal can be made to come in
# the middle of sending, every time. Root and loop devices are needed; rows
# that need it are left out (and say so) without them.
FS=$H_DIR/fs
FROZEN=0
thaw() { [ "$FROZEN" -eq 1 ] && fsfreeze -u "$FS" && FROZEN=0; return 0; }
freeze() { fsfreeze -f "$FS" && FROZEN=1; }
release_fs() {
  thaw
  mountpoint -q "$FS" 2>/dev/null && umount "$FS"
}
HAVE_FS=false
if [ "$(id -u)" -eq 0 ] && truncate -s 8M "$H_DIR/fs.img" && mkfs.ext2 -q -F "$H_DIR/fs.img" >/dev/null 2>&1 &&
  mkdir -p "$FS" && mount -o loop "$H_DIR/fs.img" "$FS" 2>/dev/null; then
  HAVE_FS=true
else
  echo "note: no loop-mounted file system here: the rows that freeze one are left out"
fi
HAVE_CUPS=false
if cups_start; then
  HAVE_CUPS=true
  cups_queue lpq
  trap 'release_fs; stop_cupsd' EXIT
else
  echo "note: no CUPS scheduler here: the rows that print to a queue are left out"
  trap 'release_fs; h_cleanup' EXIT
fi

# The whole of the big book sent to a file: two empty lines, then each line
# (no margin), its 26 tabs as blanks, CR LF.
{
  printf '\r\n\r\n'
  for ((i = 1; i <= 1200; i++)); do printf 'Line %d of the big book%208s.\r\n' "$i" ''; done
} >"$H_DIR/big.txt"
printf 'earlier bytes\r\n' >"$H_DIR/earlier.txt"

# Every mode of the pane that a program can leave changed.
all_modes() {
  th display-message -p -t "$1" '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}'\
' #{insert_flag} #{wrap_flag} #{origin_flag} #{mouse_any_flag} #{scroll_region_upper} #{scroll_region_lower}'
}
# The modes of a pane whose program did nothing: what the reader finds.
QUIRE_BIN=true h_start found 80 25
h_wait_exit found >/dev/null
FOUND=$(all_modes found)
th kill-session -t found

# --- Steps of the table: S is the row's session --------------------------
k() { h_keys "$S" "$@"; }
w() { h_wait_text "$S" "$@"; }
typed() { th send-keys -t "$S" -l "$1"; }
sig() { kill -s "$1" "$(h_reader_pid "$S")"; }
page() { w "${1:-Sample Book}" && h_settle "$S"; }
quit_question() { page && k Escape && w 'Quit\? \(Y/N\) Y'; }
menu() { w 'Select with arrow keys' && h_settle "$S"; }
menu_quit() { menu && k Escape && w 'Quit \? \(Y/N\)'; }
find_prompt() { page "$@" && k f && w '^ Text to find: '; }
scope_question() { find_prompt "$@" && typed zqxw && k Enter && w '<G>lobal or <L>ocal search\? G'; }
# A global search that finds nothing shows its message for a pause: the
# search command is still running then.
searching() { scope_question "Big Book" && k Enter && w 'Global search unsuccessful' 1400; }
range_question() { page "Big Book" && k "$1" && w '<W>hole manuscript, <S>ection'; }
name_prompt() { range_question t && k w && w '^ Filename to send to: '; }
# name_typed NAME: the name typed, Enter not yet.
name_typed() { name_prompt && typed "$1"; }
append_question() { name_typed "$1" && k Enter && w 'File already exists, <A>ppend or <O>verwrite'; }
printer_kind() { page "Big Book" && k p && w '<E>pson dot matrix compatible \? E'; }
page_length() { printer_kind && k e && k w && w 'Printing page length: 66'; }
pause_question() { page_length && k Enter && w 'Pause after each page \? \(Y/N\) N'; }
# line_question PAUSE LENGTH [RANGE]: up to the last question of the print command.
line_question() {
  printer_kind && k e && k "${3:-w}" && w 'Printing page length: 66' && k BSpace BSpace &&
    typed "$2" && k Enter && w 'Pause after each page' && k "$1" &&
    w 'Use alternative line drawing characters \? \(Y/N\) N'
}
between_pages() { line_question y 13 && k Enter && w 'Continue with next page \? \(Y/N\) Y'; }
message() { name_typed no-such-folder/x.txt && k Enter && w 'Cannot create'; }
info_window() { page && k i && w '┌─+┐'; }
help_window() { page && k h && w 'Help for the ways out' && w 'Press any key'; }
hit_list() { find_prompt && typed Line && k Enter g && w '^ L: ' && k l && w 'Select with arrow keys'; }
hit_list_quit() { hit_list && k Escape && w 'Quit \? \(Y/N\)'; }
program_list() { page "Program Book" && k x && w '^ Select program to execute with arrow keys'; }
child_running() { rm -f "$H_DIR/child.pid" && program_list && k Enter && w '^running'; }
after_program() { program_list && k Down Enter && w 'Press any key to return to text viewer'; }
# stalled FIFO: a FIFO held open by a reader that reads nothing, so that a
# writer blocks once the pipe is full.
stalled() {
  rm -f "$1"
  mkfifo "$1"
  sleep 600 3<>"$1" &
  HOLDER=$!
}
# blocked: until the reader sleeps in a write to a full pipe or on the frozen file system.
blocked() {
  local pid start
  pid=$(h_reader_pid "$S") && start=$(h_now_ms)
  until grep -q pipe_write "/proc/$pid/wchan" 2>/dev/null || grep -q '^State:.D' "/proc/$pid/status"; do
    if (($(h_now_ms) - start >= 10000)); then
      h_fail "$ROW_NAME: the reader never blocked on its output"
      return 1
    fi
    sleep 0.02
  done
}
# drained: the stalled FIFO is read from now on.
drained() {
  cat "$1" >/dev/null &
  DRAIN=$!
}
sending_blocked() { stalled "$W/out.fifo" && append_question out.fifo && k o && blocked; }
# sending_frozen a|o|new: sending to old.txt or new.txt on the frozen file system has begun.
sending_frozen() {
  if [ "$1" = new ]; then name_typed "$FS/new.txt" && freeze && k Enter && blocked; else
    append_question "$FS/old.txt" && freeze && k "$1" && blocked; fi
}
# The printer is the stalled FIFO lpt.fifo, made before the reader starts.
printing_blocked() { line_question n 13 && k Enter && blocked; }

# --- Checks of a row: a file name is in the reader's directory unless it is a path
at() { case $1 in /*) echo "$1" ;; *) echo "$W/$1" ;; esac; }
absent() {
  local f
  f=$(at "$1")
  if [ -e "$f" ]; then h_fail "$ROW_NAME: $1 is removed" "it is left, $(stat -c %s "$f") bytes"; else
    h_pass "$ROW_NAME: $1 is removed"; fi
}
complete() {
  if cmp -s "$H_DIR/big.txt" "$(at "$1")"; then h_pass "$ROW_NAME: $1 is complete"; else
    h_fail "$ROW_NAME: $1 is complete" "$(cmp "$H_DIR/big.txt" "$(at "$1")" 2>&1)"; fi
}
# appended NAME: the earlier bytes, then some (not all) whole lines of what the command sends.
appended() {
  local f size earlier
  f=$(at "$1")
  earlier=$(stat -c %s "$H_DIR/earlier.txt")
  size=$(($(stat -c %s "$f") - earlier))
  if cmp -s -n "$earlier" "$H_DIR/earlier.txt" "$f" && ((size > 0 && size < $(stat -c %s "$H_DIR/big.txt"))) &&
    cmp -s -n "$size" "$H_DIR/big.txt" <(tail -c +"$((earlier + 1))" "$f") &&
    [ "$(tail -c 2 "$f" | od -An -tx1 | tr -d ' ')" = 0d0a ]; then
    h_pass "$ROW_NAME: $1 keeps its earlier bytes and gained $size bytes of whole lines"
  else
    h_fail "$ROW_NAME: $1 keeps its earlier bytes, then whole lines" "$(od -c "$f" | head -3)"
  fi
}
unchanged() {
  if cmp -s "$H_DIR/earlier.txt" "$(at "$1")"; then h_pass "$ROW_NAME: $1 is untouched"; else
    h_fail "$ROW_NAME: $1 is untouched" "$(od -c "$(at "$1")" | head -3)"; fi
}
valid_colours() {
  h_expect_row_matches "$ROW_NAME: the message after the shell's line" 3 '^Valid colours 0\.\.18 *$'
}
# cancelled QUEUE: no job left unfinished and nothing printed.
cancelled() {
  cups_jobs_done || h_fail "$ROW_NAME: no job left" "$(lpstat -o)"
  h_expect_eq "$ROW_NAME: nothing printed on $1" "$(stat -c %s "$Q/out/$1.bin")" 0
}
# printed QUEUE: the job done, and the printout through to its last line end.
# no_child: the program the row started is not left running.
no_child() {
  local child
  child=$(cat "$H_DIR/child.pid" 2>/dev/null)
  if [ -n "$child" ] && kill -0 "$child" 2>/dev/null; then
    h_fail "$ROW_NAME: no child left running" "process $child is still there"
    kill -KILL "$child"
  else
    h_pass "$ROW_NAME: no child left running"
  fi
}
printed() {
  cups_jobs_done || h_fail "$ROW_NAME: no job left" "$(lpstat -o)"
  if [ -s "$Q/out/$1.bin" ] && [ "$(tail -c 2 "$Q/out/$1.bin" | od -An -tx1 | tr -d ' ')" = 0d0a ]; then
    h_pass "$ROW_NAME: the printout on $1 is complete ($(stat -c %s "$Q/out/$1.bin") bytes)"
  else
    h_fail "$ROW_NAME: the printout on $1 is complete" "$(od -c "$Q/out/$1.bin" | tail -3)"
  fi
}

# way_out NAME | CODE | BOOK | PLACE | END | CHECK [| reader arguments]
# A place or end that names the frozen file system or a queue ("cups:NAME" in
# the arguments' stead) needs that part of the host.
ROW=0
LEFT_OUT=()
way_out() {
  local code=$2 book=$3 place=$4 end=$5 check=$6 args=$7 got queue=""
  ROW_NAME=$1
  if [[ $place == *frozen* ]] && ! $HAVE_FS; then LEFT_OUT+=("$ROW_NAME"); return 0; fi
  if [[ $args == cups:* ]]; then
    $HAVE_CUPS || { LEFT_OUT+=("$ROW_NAME"); return 0; }
    queue=${args#cups:} args=""
    : >"$Q/out/$queue.bin"
  fi
  local bin=$QUIRE_BIN
  [ "$args" = job ] && bin=$H_DIR/job-shell args=""
  S=r$((ROW += 1))
  HOLDER="" DRAIN=""
  rm -rf "${SWAP:?}"/* "${W:?}"/*
  cp "$H_DIR/earlier.txt" "$W/old.txt"
  if $HAVE_FS; then
    rm -f "$FS"/*.txt
    cp "$H_DIR/earlier.txt" "$FS/old.txt"
  fi
  # The place is reached before the reader starts only for what it needs at start.
  case $place in printing_blocked) stalled "$W/lpt.fifo" ;; esac
  local path=$H_DIR/bin:$plain_path
  [ "$place" = help_window ] && path=$H_DIR/helpdir:$path
  local printer=$W/lpt.prn
  [ "$place" = printing_blocked ] && printer=$W/lpt.fifo
  [ -n "$queue" ] && printer=cups:$queue
  local cups=()
  [ -n "${CUPS_SERVER:-}" ] && cups=(CUPS_SERVER="$CUPS_SERVER" HOME="$HOME")
  # shellcheck disable=SC2086
  QUIRE_BIN=$bin H_CWD=$W h_start "$S" 80 25 QUIRE_PUBLICATION="$book" QUIRE_SWAP_DIR="$SWAP" QUIRE_EMS_PAGES=0 \
    QUIRE_PRINTER="$printer" PATH="$path" "${cups[@]}" -- $args
  if [ -n "$place" ] && ! eval "$place"; then
    h_fail "$ROW_NAME: the reader did not reach the place ($place)"
  fi
  [ -n "$end" ] && eval "$end"
  got=$(h_wait_exit "$S" 15000)
  thaw
  h_expect_eq "$ROW_NAME: exit code $code" "$got" "$code"
  h_expect_eq "$ROW_NAME: the terminal's modes as found" "$(all_modes "$S")" "$FOUND"
  if h_line_modes_kept "$S"; then h_pass "$ROW_NAME: line modes as found"; else
    h_fail "$ROW_NAME: line modes as found" "$(cat "$H_DIR/$S.rc.modes-before")" "$(cat "$H_DIR/$S.rc.modes-after")"
  fi
  h_capture "$S"
  h_expect_row_matches "$ROW_NAME: the shell's screen is back" 1 '^shell line before the reader *$'
  h_expect_row_matches "$ROW_NAME: nothing left on it" 2 '^ *$'
  if [ -n "$(ls -A "$SWAP")" ]; then h_fail "$ROW_NAME: no swap file left" "$(ls -la "$SWAP")"; else
    h_pass "$ROW_NAME: no swap file left"; fi
  [ -n "$check" ] && eval "$check"
  for pid in $HOLDER $DRAIN; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
  th kill-session -t "$S" 2>/dev/null
  return 0
}

trim() { sed 's/^ *//;s/ *$//' <<<"$1"; }
run_table() {
  local name code book place end check args
  while IFS='|' read -r name code book place end check args; do
    name=$(trim "$name")
    [ -z "$name" ] || [ "${name:0:1}" = "#" ] && continue
    # WAYS_OUT_ONLY=REGEX runs only the rows whose name matches (while mending one).
    [ -n "${WAYS_OUT_ONLY:-}" ] && ! [[ $name =~ $WAYS_OUT_ONLY ]] && continue
    way_out "$name" "$(trim "$code")" "$(eval echo "$book")" "$(trim "$place")" "$(trim "$end")" \
      "$(trim "$check")" "$(trim "$args")"
  done
}

run_table <<'TABLE'
# name                                        | code | book     | place                 | end                    | check                  | arguments
Q in the key loop                             | 0    | $small   | page                  | k q                    |
Y at the quit question                        | 0    | $small   | quit_question         | k y                    |
Enter at the quit question                    | 0    | $small   | quit_question         | k Enter                |
N at the quit question, then Q                | 0    | $small   | quit_question         | k n; page; k q         |
Q at the section menu                         | 0    | $manual  | menu                  | k q                    |
Y at the menu's quit dialog                   | 0    | $manual  | menu_quit             | k y                    |
Q at the menu's quit dialog                   | 0    | $manual  | menu_quit             | k q                    |
N at the menu's quit dialog, then Q           | 0    | $manual  | menu_quit             | k n; menu; k q         |
Q at the hit list                             | 0    | $small   | hit_list              | k q                    |
Y at the hit list's quit dialog               | 0    | $small   | hit_list_quit         | k y                    |
a scheme parameter out of range               | 0    | $small   |                       |                        | valid_colours          | 19
a scheme parameter that is no number          | 0    | $small   |                       |                        | valid_colours          | abc
a complete send, then Q                       | 0    | $big     | name_typed all.txt    | k Enter; page "Big Book"; k q | complete all.txt |
Ctrl-C in the key loop                        | 255  | $small   | page                  | k C-c                  |
Ctrl-C at the quit question                   | 255  | $small   | quit_question         | k C-c                  |
Ctrl-C at the find prompt                     | 255  | $small   | find_prompt           | k C-c                  |
Ctrl-C at the search scope question           | 255  | $small   | scope_question        | k C-c                  |
Ctrl-C at a message                           | 255  | $big     | message               | k C-c                  |
Ctrl-C in the info window                     | 255  | $small   | info_window           | k C-c                  |
Ctrl-C in the help window                     | 255  | $small   | help_window           | k C-c                  |
Ctrl-C at the section menu                    | 255  | $manual  | menu                  | k C-c                  |
Ctrl-C at the menu's quit dialog              | 255  | $manual  | menu_quit             | k C-c                  |
Ctrl-C at the hit list                        | 255  | $small   | hit_list              | k C-c                  |
Ctrl-C at the output range question           | 255  | $big     | range_question t      | k C-c                  |
Ctrl-C at the file name prompt                | 255  | $big     | name_typed new.txt    | k C-c                  | absent new.txt
Ctrl-C at the append or overwrite question    | 255  | $big     | append_question old.txt | k C-c                | unchanged old.txt
Ctrl-C at the printer kind question           | 255  | $big     | printer_kind          | k C-c                  |
Ctrl-C at the page length prompt              | 255  | $big     | page_length           | k C-c                  |
Ctrl-C at the pause question                  | 255  | $big     | pause_question        | k C-c                  |
Ctrl-C at the question between pages          | 255  | $big     | between_pages         | k C-c                  |
Ctrl-C while sending to a new file            | 255  | $big     | sending_frozen new    | k C-c; thaw            | absent $FS/new.txt
Ctrl-C while overwriting a file               | 255  | $big     | sending_frozen o      | k C-c; thaw            | absent $FS/old.txt
Ctrl-C while appending to a file              | 255  | $big     | sending_frozen a      | k C-c; thaw            | appended $FS/old.txt
Ctrl-C while printing                         | 255  | $big     | printing_blocked      | k C-c; drained $W/lpt.fifo |
a complete printout to a queue, then Q        | 0    | $big     | line_question n 13 c  | k Enter; page "Big Book"; k q | printed lpq | cups:lpq
Ctrl-C between pages printing to a queue      | 255  | $big     | between_pages         | k C-c                  | cancelled lpq          | cups:lpq
SIGTERM between pages printing to a queue     | 255  | $big     | between_pages         | sig TERM               | cancelled lpq          | cups:lpq
SIGINT while idle                             | 255  | $small   | page                  | sig INT                |
SIGTERM while idle                            | 255  | $small   | page                  | sig TERM               |
SIGHUP while idle                             | 255  | $small   | page                  | sig HUP                |
SIGINT while searching                        | 255  | $big     | searching             | sig INT                |
SIGTERM while searching                       | 255  | $big     | searching             | sig TERM               |
SIGHUP while searching                        | 255  | $big     | searching             | sig HUP                |
SIGINT while sending to a file                | 255  | $big     | sending_blocked       | sig INT                | absent out.fifo
SIGTERM while sending to a file               | 255  | $big     | sending_blocked       | sig TERM               | absent out.fifo
SIGHUP while sending to a file                | 255  | $big     | sending_blocked       | sig HUP                | absent out.fifo
SIGINT while sending to a new file            | 255  | $big     | sending_frozen new    | sig INT; thaw          | absent $FS/new.txt
SIGTERM while overwriting a file              | 255  | $big     | sending_frozen o      | sig TERM; thaw         | absent $FS/old.txt
SIGHUP while appending to a file              | 255  | $big     | sending_frozen a      | sig HUP; thaw          | appended $FS/old.txt
SIGINT while printing                         | 255  | $big     | printing_blocked      | sig INT                |
SIGTERM while printing                        | 255  | $big     | printing_blocked      | sig TERM               |
SIGHUP while printing                         | 255  | $big     | printing_blocked      | sig HUP                |
a program run, then Q                         | 0    | $programs | after_program        | k a; page "Program Book"; k q |
Ctrl-C in the child, then Q                   | 0    | $programs | child_running        | k C-c; w 'Press any key to return'; k a; page "Program Book"; k q | no_child | job
Ctrl-C at the program list                    | 255  | $programs | program_list         | k C-c                  |
Ctrl-C at the wait after a program            | 255  | $programs | after_program        | k C-c                  |
SIGINT while a child program runs             | 255  | $programs | child_running        | sig INT                | no_child
SIGTERM while a child program runs            | 255  | $programs | child_running        | sig TERM               | no_child
SIGHUP while a child program runs             | 255  | $programs | child_running        | sig HUP                | no_child
a second signal before the first is acted on  | 255  | $small   | page                  | sig STOP; sig TERM; sig HUP; sig CONT |
TABLE

for name in "${LEFT_OUT[@]}"; do echo "left out here: $name"; done
h_finish
