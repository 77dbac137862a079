#!/usr/bin/env bash
# The reader refuses to start without a usable publication: one line on
# standard error, nothing on standard output, exit code 1, and all of it
# before the terminal is touched (standard input is not even a terminal here).
set -u

: "${QUIRE_BIN:?QUIRE_BIN must name the built reader}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED-STDERR COMMAND...
check() {
  local name=$1 expected=$2
  shift 2
  local out="$work/out" err="$work/err" code
  "$@" </dev/null >"$out" 2>"$err"
  code=$?
  local got
  got=$(cat "$err")
  if [[ $code -ne 1 || "$got" != "$expected" || -s "$out" ]]; then
    echo "FAIL: $name"
    echo "  exit code: $code (want 1)"
    echo "  stderr:    $got"
    echo "  want:      $expected"
    [[ -s "$out" ]] && echo "  stdout was not empty: $(head -c 200 "$out")"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# The 16-byte trailer of a bound book: "QUIREPUB" and the offset, little-endian.
trailer() {
  local offset=$1 i
  printf 'QUIREPUB'
  for i in 0 1 2 3 4 5 6 7; do
    printf "\\$(printf '%03o' $(((offset >> (8 * i)) & 255)))"
  done
}

# A full-size image whose one line has no final 13: LineCount 1, LineTable[1] 0,
# a text block of zeros.
damaged="$work/damaged.qpub"
head -c 101472 /dev/zero >"$damaged"
printf '\001' | dd of="$damaged" bs=1 seek=2477 conv=notrunc status=none
line_fault="line 1 (LineTable[1] = 0) has no final 13 inside the text block"

no_publication="quire: no publication: bind one with quire-bind or set QUIRE_PUBLICATION"

check "no publication at all" "$no_publication" env -u QUIRE_PUBLICATION "$QUIRE_BIN"
check "an empty setting counts as none" "$no_publication" env QUIRE_PUBLICATION= "$QUIRE_BIN"

missing="$work/missing.qpub"
check "a missing file" "quire: cannot read publication $missing: No such file or directory" \
  env QUIRE_PUBLICATION="$missing" "$QUIRE_BIN"
check "a directory" "quire: cannot read publication $work: Is a directory" \
  env QUIRE_PUBLICATION="$work" "$QUIRE_BIN"

short="$work/short.qpub"
head -c 1000 "$damaged" >"$short"
check "a file of the wrong size" \
  "quire: damaged publication $short: the file is 1000 bytes: neither a 101472-byte image nor a bound book with a trailer" \
  env QUIRE_PUBLICATION="$short" "$QUIRE_BIN"

check "a damaged image" "quire: damaged publication $damaged: $line_fault" \
  env QUIRE_PUBLICATION="$damaged" "$QUIRE_BIN"

# A publication's source under a name that does not say so (.qsrc, .md and
# .txt are bound by the reader itself): the message says how to bind it or
# read it.
source="$work/notes.src"
printf '\xef\xbb\xbf\n@title Notes\nText.\n' >"$source"
check "a source under another name" \
  "quire: $source is the source of a publication, not a publication: bind it with quire-bind $source -o BOOK.qpub, or name it with .qsrc to read it at once" \
  env QUIRE_PUBLICATION="$source" "$QUIRE_BIN"
plain="$work/plain.dat"
printf 'Just some text, not a source.\n' >"$plain"
check "other text is only a damaged publication" \
  "quire: damaged publication $plain: the file is 30 bytes: neither a 101472-byte image nor a bound book with a trailer" \
  env QUIRE_PUBLICATION="$plain" "$QUIRE_BIN"

# A bound book whose image is damaged, found through the reader's own executable.
book="$work/book"
cp "$QUIRE_BIN" "$book"
reader_size=$(stat -c %s "$QUIRE_BIN")
cat "$damaged" >>"$book"
trailer "$reader_size" >>"$book"
chmod +x "$book"
book_path=$(realpath "$book")
check "a bound book with a damaged image" "quire: damaged publication $book_path: $line_fault" \
  env -u QUIRE_PUBLICATION "$book"

# The same book named by the setting: the trailer tells it from an image.
check "a bound book named by the setting" "quire: damaged publication $book: $line_fault" \
  env QUIRE_PUBLICATION="$book" "$QUIRE_BIN"

# A book that may be run but not read (mode 711) cannot find the publication
# in itself: it says so, naming itself and the reason. (Root reads any file:
# the book runs as nobody.)
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
  shared=$(mktemp -d /tmp/quire-run-only.XXXXXX)
  chmod 755 "$shared"
  cp "$book" "$shared/book"
  chmod 711 "$shared/book"
  check "a book that may not read itself" \
    "quire: cannot read its own file $shared/book to find the publication bound into it: Permission denied" \
    setpriv --reuid=nobody --regid=nogroup --clear-groups "$shared/book"
  rm -rf "$shared"
else
  echo "note: not root, or no setpriv: the book that may not read itself is left out"
fi

# A trailer that points one byte wrong.
wrong="$work/wrong"
cp "$QUIRE_BIN" "$wrong"
cat "$damaged" >>"$wrong"
trailer $((reader_size + 1)) >>"$wrong"
wrong_size=$(stat -c %s "$wrong")
check "a trailer with a wrong offset" \
  "quire: damaged publication $wrong: the trailer places the image at offset $((reader_size + 1)), but a 101472-byte image there does not end right before the trailer (file of $wrong_size bytes)" \
  env QUIRE_PUBLICATION="$wrong" "$QUIRE_BIN"

if [[ $failures -ne 0 ]]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
