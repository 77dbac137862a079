#!/usr/bin/env bash
# Checks the Debian packages that building and testing quire need; installs the
# missing ones when run as root, otherwise prints the one line to run. Then
# the npm packages of the web reader's browser tests, as web/package-lock.json
# pins them.
set -euo pipefail
packages=(g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev
          ncurses-term tmux groff-base man-db git less dpkg-dev file lintian libcups2-dev cups-daemon cups-client
          libcmark-gfm-dev libcmark-gfm-extensions-dev lld libicu-dev zlib1g-dev
          emscripten node-acorn chromium
          xvfb xterm xdotool x11-apps xfonts-base)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# npm may come with a Node.js of another origin than Debian's; only a missing one is installed.
command -v npm >/dev/null || missing+=(npm)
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

web="$(cd "$(dirname "$0")/../web" && pwd)"
if [ ! -f "$web/node_modules/.package-lock.json" ] ||
   [ "$web/package-lock.json" -nt "$web/node_modules/.package-lock.json" ]; then
  echo "installing the browser tests' npm packages (npm ci in web/)"
  (cd "$web" && npm ci --no-audit --no-fund --loglevel=error)
fi
