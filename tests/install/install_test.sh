#!/usr/bin/env bash
# make install's rules put exactly the listed files under DESTDIR/PREFIX with
# the right modes, the installed programs work together (the binder finds the
# installed reader, the installed manual checks), and tools/uninstall.sh
# (make uninstall) takes exactly those files away again and nothing else.
set -u
: "${QUIRE_BUILD_DIR:?}" "${QUIRE_SOURCE_DIR:?}"
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
. "$(dirname "$0")/checks.sh"

prefix=/opt/quire-test
root=$stage$prefix
# Files of other programs in the same directories, which must survive.
mkdir -p "$root/bin" "$root/share/man/man1"
echo other >"$root/bin/other-tool"
echo other >"$root/share/man/man1/other.1.gz"

if ! DESTDIR=$stage cmake --install "$QUIRE_BUILD_DIR" --prefix "$prefix" >"$stage.log" 2>&1; then
  fail "cmake --install" "$(cat "$stage.log")"
fi
rm -f "$stage.log"

listing() { (cd "$root" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort); }
want=$( (cat "$here/installed_files"; printf 'bin/other-tool\nshare/man/man1/other.1.gz\n') | LC_ALL=C sort)
expect_eq "the installed files" "$(listing)" "$want"

modes=$(cd "$root" && while read -r f; do printf '%s %s\n' "$(stat -c %a "$f")" "$f"; done <"$here/installed_files")
want_modes=$(while read -r f; do
  case $f in bin/*) printf '755 %s\n' "$f" ;; *) printf '644 %s\n' "$f" ;; esac
done <"$here/installed_files")
expect_eq "the modes: programs 755, the rest 644" "$modes" "$want_modes"

for page in quire quire-bind; do
  if zcat "$root/share/man/man1/$page.1.gz" | cmp -s - "$QUIRE_BUILD_DIR/man/$page.1"; then
    pass "$page(1) installed as built"
  else
    fail "$page(1) installed as built"
  fi
done
if cmp -s "$root/share/doc/quire/source-format.md" "$QUIRE_SOURCE_DIR/docs/source-format.md"; then
  pass "the source-format document installed"
else
  fail "the source-format document installed"
fi

version=$("$root/bin/quire" --version)
expect_eq "the installed reader's version" "$version" "$("$QUIRE_BUILD_DIR/quire" --version)"
expect_eq "the installed binder has the same version" "$("$root/bin/quire-bind" --version)" "${version/quire/quire-bind}"

expect_eq "the installed manual is a sound book" \
  "$("$root/bin/quire-bind" --check "$root/bin/quire-manual" 2>&1)" "$root/bin/quire-manual: OK"

# The installed binder binds with the installed reader beside it by default.
printf '@title Installed\nA line.\n' >"$stage/book.qsrc"
if "$root/bin/quire-bind" "$stage/book.qsrc" -o "$stage/book" >/dev/null 2>"$stage/err"; then
  head -c "$(stat -c %s "$root/bin/quire")" "$stage/book" | cmp -s - "$root/bin/quire" &&
    pass "a book bound by the installed binder carries the installed reader" ||
    fail "a book bound by the installed binder carries the installed reader"
else
  fail "the installed binder binds a book" "$(cat "$stage/err")"
fi

uninstall() { "$QUIRE_SOURCE_DIR/tools/uninstall.sh" "$QUIRE_BUILD_DIR" "$prefix" "$stage" 2>&1; }
out=$(uninstall) || fail "uninstall runs" "$out"
expect_eq "uninstall leaves only the other programs' files" "$(listing)" \
  "$(printf 'bin/other-tool\nshare/man/man1/other.1.gz\n')"
# Every installed file, and quire's own three directories (doc, data and the web reader's).
expect_eq "uninstall names what it removed" "$(grep -c '^removed ' <<<"$out")" \
  "$(($(wc -l <"$here/installed_files") + 3))"
for dir in share/quire share/doc/quire; do
  [ -e "$root/$dir" ] && fail "uninstall removes quire's own directory $dir" || pass "uninstall removes $dir"
done
[ -d "$root/share/man/man1" ] && pass "uninstall keeps the shared man1 directory" ||
  fail "uninstall keeps the shared man1 directory"
out=$(uninstall) && [ -z "$out" ] && pass "a second uninstall finds nothing to do" ||
  fail "a second uninstall finds nothing to do" "$out"

finish
