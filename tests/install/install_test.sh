#!/usr/bin/env bash
# make install's rules put exactly the listed files under DESTDIR/PREFIX with
# the right modes, the installed programs work together (the binder finds the
# installed reader, the installed manual checks and carries it), and
# tools/uninstall.sh (make uninstall) takes exactly those files away again and
# nothing else, without a build, and says so when there is nothing to take.
# make install (tools/install.sh) into an empty prefix leaves nothing behind
# once uninstalled: the folders it made go too.
set -u
: "${QUIRE_BUILD_DIR:?}" "${QUIRE_SOURCE_DIR:?}"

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
list=$QUIRE_SOURCE_DIR/cmake/installed-files
want=$( (cat "$list"; printf 'bin/other-tool\nshare/man/man1/other.1.gz\n') | LC_ALL=C sort)
expect_eq "the installed files" "$(listing)" "$want"

modes=$(cd "$root" && while read -r f; do
  if [ -L "$f" ]; then printf 'link %s\n' "$f"; else printf '%s %s\n' "$(stat -c %a "$f")" "$f"; fi
done <"$list")
want_modes=$(while read -r f; do
  case $f in bin/*) printf '755 %s\n' "$f" ;; *quire-manual.1.gz) printf 'link %s\n' "$f" ;; *) printf '644 %s\n' "$f" ;; esac
done <"$list")
expect_eq "the modes: programs 755, the rest 644, the manual's page a link" "$modes" "$want_modes"
expect_eq "quire-manual(1) is quire(1)" "$(readlink "$root/share/man/man1/quire-manual.1.gz")" quire.1.gz

for page in quire quire-bind; do
  if zcat "$root/share/man/man1/$page.1.gz" | cmp -s - "$QUIRE_BUILD_DIR/man/$page.1"; then
    pass "$page(1) installed as built"
  else
    fail "$page(1) installed as built"
  fi
done
for doc in docs/source-format.md LICENSE CHANGELOG; do
  if cmp -s "$root/share/doc/quire/$(basename "$doc")" "$QUIRE_SOURCE_DIR/$doc"; then
    pass "$doc installed"
  else
    fail "$doc installed"
  fi
done

version=$("$root/bin/quire" --version)
expect_eq "the installed reader's version" "$version" "$("$QUIRE_BUILD_DIR/quire" --version)"
expect_eq "the installed binder has the same version" "$("$root/bin/quire-bind" --version)" "${version/quire/quire-bind}"

expect_eq "the installed manual is a sound book" \
  "$("$root/bin/quire-bind" --check "$root/bin/quire-manual" 2>&1)" "$root/bin/quire-manual: OK"
head -c "$(stat -c %s "$root/bin/quire")" "$root/bin/quire-manual" | cmp -s - "$root/bin/quire" &&
  pass "the installed manual carries the installed reader" ||
  fail "the installed manual carries the installed reader"

# The installed binder binds with the installed reader beside it by default.
printf '@title Installed\nA line.\n' >"$stage/book.qsrc"
if "$root/bin/quire-bind" "$stage/book.qsrc" -o "$stage/book" >/dev/null 2>"$stage/err"; then
  head -c "$(stat -c %s "$root/bin/quire")" "$stage/book" | cmp -s - "$root/bin/quire" &&
    pass "a book bound by the installed binder carries the installed reader" ||
    fail "a book bound by the installed binder carries the installed reader"
else
  fail "the installed binder binds a book" "$(cat "$stage/err")"
fi

uninstall() { "$QUIRE_SOURCE_DIR/tools/uninstall.sh" "$prefix" "$stage" 2>&1; }
out=$(uninstall) || fail "uninstall runs" "$out"
expect_eq "uninstall leaves only the other programs' files" "$(listing)" \
  "$(printf 'bin/other-tool\nshare/man/man1/other.1.gz\n')"
# Every installed file, and quire's own three directories (doc, data and the web reader's).
expect_eq "uninstall names what it removed" "$(grep -c '^removed ' <<<"$out")" \
  "$(($(wc -l <"$list") + 3))"
for dir in share/quire share/doc/quire; do
  [ -e "$root/$dir" ] && fail "uninstall removes quire's own directory $dir" || pass "uninstall removes $dir"
done
[ -d "$root/share/man/man1" ] && pass "uninstall keeps the shared man1 directory" ||
  fail "uninstall keeps the shared man1 directory"
expect_eq "a second uninstall says there is nothing to remove" "$(uninstall)" \
  "make uninstall: nothing of quire is installed under PREFIX=$prefix in DESTDIR=$stage"

# make install into a prefix that is not there yet: the install makes every
# folder, and the uninstall takes them all away again, the prefix's own
# parent as well; what was there before stays.
fresh=$stage/fresh
mkdir -p "$fresh/srv"
if "$QUIRE_SOURCE_DIR/tools/install.sh" "$QUIRE_BUILD_DIR" /srv/new/quire "$fresh" >"$stage/log" 2>&1; then
  expect_eq "make install into a new prefix: the files" \
    "$(cd "$fresh/srv/new/quire" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort)" \
    "$( (cat "$list"; echo share/quire/installed-folders) | LC_ALL=C sort)"
  out=$("$QUIRE_SOURCE_DIR/tools/uninstall.sh" /srv/new/quire "$fresh" 2>&1) || fail "uninstall runs" "$out"
  expect_eq "make uninstall takes the folders it made away" "$(cd "$fresh" && find . -mindepth 1)" "./srv"
  grep -qx "removed $fresh/srv/new/" <<<"$out" && pass "the new prefix's parent is named as removed" ||
    fail "the new prefix's parent is named as removed" "$out"
else
  fail "make install into a new prefix" "$(cat "$stage/log")"
fi

# make uninstall builds nothing first: all it would run is the removal.
expect_eq "make uninstall runs no build" \
  "$(make -s -n -C "$QUIRE_SOURCE_DIR" uninstall PREFIX=/opt/x DESTDIR=/tmp/y 2>&1)" \
  'tools/uninstall.sh "/opt/x" "/tmp/y"'

finish
