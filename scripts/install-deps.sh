#!/usr/bin/env bash
# Installs what Dravolint needs from Debian's packages (and, for testing, the npm registry).
# Idempotent and quick when everything is already there.
# Usage: scripts/install-deps.sh run    what building and running the program needs
#        scripts/install-deps.sh test   that, and what the tests add
set -euo pipefail
cd "$(dirname "$0")/.."
purpose=${1:-}
case "$purpose" in
  run | test) ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac

# Building the program (the page bundle included) and running it.
packages=(
  build-essential cmake ninja-build pkg-config ccache
  libsqlite3-dev nlohmann-json3-dev libre2-dev libicu-dev libcurl4-openssl-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev libsecret-1-dev
  libbrotli-dev brotli esbuild
)
if [ "$purpose" = test ]; then
  packages+=(
    # unit tests, their HTTP stand-ins, benchmarks, the formatting check
    libcpp-httplib-dev libgtest-dev libgmock-dev libbenchmark-dev clang-format
    # the shell test that pauses dravolint-invoke at a system call
    strace
    # undo tests on other kinds of disk: btrfs subvolumes, a FUSE mount (mkfs.ext4 is there)
    btrfs-progs bindfs
    # undo tests on an SFTP share: sshfs talking to sftp-server straight through a pipe (no
    # daemon, no network), which numbers every new name afresh and has no no-replace rename
    sshfs openssh-sftp-server
    # renames on a disk with neither a no-replace rename nor hard links: exFAT through FUSE
    exfat-fuse exfatprogs
    # fuzz targets
    clang libclang-rt-14-dev
    # the linker of test.sh's builds: the default one takes minutes over the test programs
    lld
    # DXF fixtures, page and e2e tests, the WebKitGTK tests through WebDriver. The e2e tests
    # drive Chromium's headless shell: the same engine as the browser, without its window
    # layer, for half the processor time over the e2e suite
    python3-ezdxf nodejs npm chromium-headless-shell webkit2gtk-driver
    # a display, a session bus and a keyring for the desktop tests; the desktop entry check
    xvfb xauth dbus dbus-x11 gnome-keyring at-spi2-core desktop-file-utils
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# A machine may already carry node and npm outside Debian's packages; keep those.
if command -v node >/dev/null && command -v npm >/dev/null; then
  keep=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || keep+=("$p"); done
  missing=("${keep[@]+"${keep[@]}"}")
fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The e2e tests' npm packages (playwright-core drives Debian's chromium-headless-shell).
if [ "$purpose" = test ]; then
  if [ ! -d tests/e2e/node_modules ] || [ tests/e2e/package.json -nt tests/e2e/node_modules ]; then
    (cd tests/e2e && npm install --no-audit --no-fund --loglevel=error && touch node_modules)
  fi
fi
