# Shared checks of the install tests: source it after `set -u`; each check
# prints one line, and finish ends the test with the count of failures.
# shellcheck shell=bash
failures=0
pass() { echo "ok: $1"; }
fail() {
  echo "FAIL: $1"
  shift
  local line
  for line in "$@"; do echo "  $line"; done
  failures=$((failures + 1))
}
expect_eq() { if [ "$2" == "$3" ]; then pass "$1"; else fail "$1" "got:  $2" "want: $3"; fi; }
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all checks passed"
  exit 0
}
