#!/usr/bin/env bash
# make deb's package: built by cpack from this build, it names itself, its
# maintainer as the setting gives it, every shared library package the
# programs need (and recommends libcups2, which is loaded only to print),
# holds exactly the listed files under /usr owned by root, its programs
# stripped, with the licence as its copyright file and a changelog of this
# version, and lintian finds nothing in it but what cmake/lintian-overrides
# names with its reason. Once unpacked into a scratch root the unpacked
# quire-bind checks the unpacked manual.
set -u
: "${QUIRE_BUILD_DIR:?}" "${QUIRE_SOURCE_DIR:?}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/checks.sh"
unset DEBFULLNAME DEBEMAIL
maintainer="Pat Packager <pat.packager@example.net>"

# Without a maintainer no package is made, and cpack says what to set.
if QUIRE_MAINTAINER= cpack -G DEB -B "$work/none" --config "$QUIRE_BUILD_DIR/CPackConfig.cmake" \
  >"$work/none.log" 2>&1; then
  fail "no package without a maintainer" "$(tail -3 "$work/none.log")"
else
  grep -q 'QUIRE_MAINTAINER' "$work/none.log" && pass "no package without a maintainer; it names the setting" ||
    fail "no package without a maintainer; it names the setting" "$(tail -3 "$work/none.log")"
fi

if ! QUIRE_MAINTAINER=$maintainer cpack -G DEB -B "$work/out" --config "$QUIRE_BUILD_DIR/CPackConfig.cmake" \
  >"$work/cpack.log" 2>&1; then
  fail "cpack builds the package" "$(cat "$work/cpack.log")"
  finish
fi
deb=$(find "$work/out" -maxdepth 1 -name '*.deb')
if [ "$(wc -l <<<"$deb")" -ne 1 ] || [ ! -s "$deb" ]; then
  fail "cpack writes one package" "$(ls -l "$work/out")"
  finish
fi
pass "cpack builds the package"

version=$("$QUIRE_BUILD_DIR/quire" --version)
expect_eq "the package's name" "$(dpkg-deb -f "$deb" Package)" quire
expect_eq "the package's version is the programs'" "$(dpkg-deb -f "$deb" Version)" "${version#quire }"
expect_eq "the package's architecture" "$(dpkg-deb -f "$deb" Architecture)" "$(dpkg --print-architecture)"
expect_eq "the package's file name" "$(basename "$deb")" \
  "quire_${version#quire }_$(dpkg --print-architecture).deb"
expect_eq "the maintainer is the setting's" "$(dpkg-deb -f "$deb" Maintainer)" "$maintainer"
recommends=$(dpkg-deb -f "$deb" Recommends)
grep -qE '(^|, )libcups2(,|$)' <<<"$recommends" && pass "libcups2 is recommended" ||
  fail "libcups2 is recommended" "Recommends: $recommends"

# Every shared library that the programs link directly comes from a package
# the package depends on (what those libraries load in turn is their own
# packages' dependency: libcups2 brings its TLS and DNS-SD libraries).
depends=$(dpkg-deb -f "$deb" Depends)
depended=$(sed 's/ *([^)]*)//g; s/ *[,|] */\n/g' <<<"$depends")
owner() {
  local lib=$1 candidate found
  for candidate in "$lib" "$(realpath "$lib")" "${lib#/usr}" "/usr$lib"; do
    found=$(dpkg-query -S "$candidate" 2>/dev/null | head -1 | cut -d: -f1)
    [ -n "$found" ] && echo "$found" && return 0
  done
  return 1
}
grep -q libcups <<<"$depends" && fail "libcups2 is not a dependency" "Depends: $depends" ||
  pass "libcups2 is not a dependency"
for program in quire quire-bind; do
  while read -r lib; do
    package=$(owner "$lib") || { fail "$program's $lib belongs to a package"; continue; }
    if grep -qxF "$package" <<<"$depended"; then pass "$program needs $package: declared"; else
      fail "$program needs $package: declared" "Depends: $depends"
    fi
  done < <(ldd "$QUIRE_BUILD_DIR/$program" |
    awk -v needed="$(readelf -d "$QUIRE_BUILD_DIR/$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')" '
      BEGIN { n = split(needed, names, "\n"); for (i = 1; i <= n; i++) direct[names[i]] = 1 }
      $2 == "=>" && $3 ~ /^\// && ($1 in direct) {print $3}')
done

# The files, under /usr and owned by root: those of make install, the licence
# and the changes in their Debian forms, and lintian's overrides.
packaged() {
  sed -e 's|share/doc/quire/LICENSE|share/doc/quire/copyright|' \
    -e 's|share/doc/quire/CHANGELOG|share/doc/quire/changelog.gz|' "$QUIRE_SOURCE_DIR/cmake/installed-files"
  echo share/lintian/overrides/quire
}
dpkg-deb -c "$deb" >"$work/contents"
files=$(awk '$1 !~ /^d/ {print ($1 ~ /^l/ ? $(NF - 2) : $NF)}' "$work/contents" | sed 's|^\./usr/||' | LC_ALL=C sort)
expect_eq "the package's files" "$files" "$(packaged | LC_ALL=C sort)"
expect_eq "every entry is owned by root" "$(awk '$2 != "root/root"' "$work/contents")" ""

# lintian: no error, no warning but those overridden, each override with its reason.
if command -v lintian >/dev/null 2>&1; then
  lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1
  code=$?
  expect_eq "lintian finds no error and no warning" "$code: $(grep -E '^[EW]: ' "$work/lintian.log")" "0: "
  lintian --show-overrides "$deb" 2>/dev/null | grep '^O: ' | sed 's/^O: //' | LC_ALL=C sort >"$work/overridden"
  expect_eq "every override is used" "$(cat "$work/overridden")" \
    "$(grep -vE '^(#|$)' "$QUIRE_SOURCE_DIR/cmake/lintian-overrides" | LC_ALL=C sort)"
  unexplained=$(awk '/^#/ {reason = 1; next} /^$/ {reason = 0; next} !reason {print}' \
    "$QUIRE_SOURCE_DIR/cmake/lintian-overrides")
  expect_eq "every override follows its reason" "$unexplained" ""
else
  fail "lintian is installed (tools/deps.sh installs it)"
fi

# The programs without symbol tables or debug sections, the manual's image whole.
dpkg-deb -x "$deb" "$work/unpacked"
for program in quire quire-bind quire-manual; do
  sections=$(readelf -S -W "$work/unpacked/usr/bin/$program" | grep -oE '\.(symtab|debug_[a-z]+)' | sort -u)
  expect_eq "$program is stripped" "$sections" ""
done
doc=$work/unpacked/usr/share/doc/quire
cmp -s "$doc/copyright" "$QUIRE_SOURCE_DIR/LICENSE" && pass "the copyright file is the licence" ||
  fail "the copyright file is the licence"
expect_eq "the changelog's last entry is this version, signed by the maintainer" \
  "$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- -S Version)/$(zcat "$doc/changelog.gz" | dpkg-parsechangelog -l- -S Maintainer)" \
  "${version#quire }/$maintainer"

# As root (as in CI) dpkg itself installs the package into a scratch root of
# its own; otherwise the package is unpacked there.
root=$work/root
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  # Dependencies are those of the host, not of the empty scratch root.
  if dpkg --root="$root" --force-depends -i "$deb" >"$work/dpkg.log" 2>&1; then
    pass "dpkg installs the package"
  else
    fail "dpkg installs the package" "$(cat "$work/dpkg.log")"
  fi
  listed=$(dpkg --root="$root" -L quire | while read -r f; do [ -f "$root$f" ] && echo "${f#/usr/}"; done |
    LC_ALL=C sort)
  expect_eq "dpkg lists the package's files" "$listed" "$(packaged | LC_ALL=C sort)"
else
  echo "not root: the package is unpacked, not installed by dpkg"
  dpkg-deb -x "$deb" "$root"
fi
expect_eq "the installed manual is a sound book" \
  "$("$root/usr/bin/quire-bind" --check "$root/usr/bin/quire-manual" 2>&1)" "$root/usr/bin/quire-manual: OK"
expect_eq "the installed reader runs" "$("$root/usr/bin/quire" --version)" "$version"
warnings=$(zcat "$root/usr/share/man/man1/quire.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
expect_eq "the installed quire(1) renders without warnings" "$warnings" ""

if [ "$(id -u)" -eq 0 ]; then
  dpkg --root="$root" -r quire >"$work/dpkg.log" 2>&1 || fail "dpkg removes the package" "$(cat "$work/dpkg.log")"
  left=$(cd "$root" && find usr -type f 2>/dev/null)
  expect_eq "dpkg removes every file again" "$left" ""
fi

finish
