#!/usr/bin/env bash
# tools/deps.sh [build|web|test]: checks the Debian packages that building
# quire (build), its web reader (web) or running every test (test, the
# default: all three) needs; installs the missing ones when run as root,
# otherwise prints the one line to run. For the tests, then the npm packages
# of the web reader's browser tests, as web/package-lock.json pins them.
set -euo pipefail
need=${1:-test}
build=(g++ cmake make pkg-config libncurses-dev libcups2-dev libcmark-gfm-dev
       libcmark-gfm-extensions-dev lld libicu-dev dpkg-dev file)
web=(emscripten node-acorn)
tests=(libgtest-dev libgmock-dev libbenchmark-dev ncurses-term tmux groff-base man-db git less
       lintian cups-daemon cups-client zlib1g-dev chromium xvfb xterm xdotool x11-apps xfonts-base)
case $need in
  build) packages=("${build[@]}") ;;
  web) packages=("${build[@]}" "${web[@]}") ;;
  test) packages=("${build[@]}" "${web[@]}" "${tests[@]}") ;;
  *) echo "usage: tools/deps.sh [build|web|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm may come with a Node.js of another origin than Debian's; only a missing one is installed.
if [ "$need" = test ] && ! command -v npm >/dev/null; then missing+=(npm); fi
if [ ${#missing[@]} -eq 0 ]; then
  :
elif [ "$(id -u)" -eq 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "quire needs these Debian packages; please run:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi
[ "$need" = test ] || exit 0

web="$(cd "$(dirname "$0")/../web" && pwd)"
if [ ! -f "$web/node_modules/.package-lock.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  echo "installing the browser tests' npm packages (npm ci in web/)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
