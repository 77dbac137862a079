#!/usr/bin/env bash
# The manual pages render without a single warning, and quire(1) keeps up
# with the code: every QUIRE_* setting that the sources name, NO_COLOR, every
# key hint of the title and status rows, and every exit code.
set -u
: "${QUIRE_BUILD_DIR:?}" "${QUIRE_SOURCE_DIR:?}"
man_dir=$QUIRE_BUILD_DIR/man
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"

for page in quire quire-bind; do
  roff=$man_dir/$page.1
  if [ ! -s "$roff" ] || [ ! -s "$roff.gz" ]; then
    fail "$page(1) is built" "missing $roff or $roff.gz"
    continue
  fi
  warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$roff" 2>&1)
  if [ -z "$warnings" ]; then pass "$page(1) renders without warnings"; else
    fail "$page(1) renders without warnings" "$warnings"
  fi
  if command -v man >/dev/null 2>&1; then
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$roff.gz" 2>&1 >/dev/null)
    if [ -z "$warnings" ]; then pass "$page(1) shows in man without warnings"; else
      fail "$page(1) shows in man without warnings" "$warnings"
    fi
  fi
  if grep -q '@[A-Z_]\+@' "$roff"; then fail "$page(1) has every placeholder filled" "$(grep '@[A-Z_]\+@' "$roff")"; else
    pass "$page(1) has every placeholder filled"
  fi
  if zcat "$roff.gz" | cmp -s - "$roff"; then pass "$page.1.gz holds the page"; else
    fail "$page.1.gz holds the page"
  fi
done

roff=$man_dir/quire.1
LC_ALL=C.UTF-8 MANWIDTH=200 groff -man -Tutf8 -P-c -P-b -P-u "$roff" 2>/dev/null >"$work/quire.txt"
# One section of the roff source: from .SH NAME to the next .SH.
section() { awk -v name="$1" '/^\.SH /{on = ($0 == ".SH " name); next} on' "$roff"; }
section ENVIRONMENT >"$work/environment"
section "EXIT STATUS" >"$work/exit-status"

# The settings the code reads: every QUIRE_ name inside a string literal of the sources.
mapfile -t settings < <(grep -rhoE '"[^"]*"' "$QUIRE_SOURCE_DIR/src" --include='*.cpp' --include='*.h' |
  grep -oE 'QUIRE_[A-Z0-9_]+' | sort -u)
printf '%s\n' "${settings[@]}" | grep -qx QUIRE_PUBLICATION ||
  fail "the sources' settings are found" "QUIRE_PUBLICATION is not among: ${settings[*]}"
for name in "${settings[@]}" NO_COLOR; do
  if grep -qx "\.B $name" "$work/environment"; then pass "ENVIRONMENT describes $name"; else
    fail "ENVIRONMENT describes $name" "no '.B $name' entry in the ENVIRONMENT section of quire(1)"
  fi
done

for code in 0 1 203 253 254 255; do
  if grep -qx "\.B $code" "$work/exit-status"; then pass "EXIT STATUS names $code"; else
    fail "EXIT STATUS names $code"
  fi
done
# 203 is the code the reader's heap overflow really ends with.
if grep -q 'kHeapOverflowExitCode = 203;' "$QUIRE_SOURCE_DIR/src/base/program_end.h"; then
  pass "203 is the heap overflow's exit code"
else
  fail "203 is the heap overflow's exit code" "src/base/program_end.h says otherwise: update quire(1)"
fi

# Every hint that the frame rows show, such as <F>ind, is explained on the page.
mapfile -t hints < <(grep -ohE '<[A-Z]>[a-z]+( file)?' "$QUIRE_SOURCE_DIR/src/viewer/status_line.cpp" | sort -u)
[ ${#hints[@]} -gt 0 ] || fail "the frame rows' hints are found" "none in src/viewer/status_line.cpp"
for hint in "${hints[@]}" "PgUp/Dn,Hm,End" "F1"; do
  if grep -qF -- "$hint" "$work/quire.txt"; then pass "quire(1) explains $hint"; else
    fail "quire(1) explains $hint"
  fi
done

finish
