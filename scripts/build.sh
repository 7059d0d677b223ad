#!/usr/bin/env bash
# Configures and builds one build folder.
# Usage: scripts/build.sh DIR [cmake options...] [-- ninja targets...]
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
options=(); targets=()
while (($#)); do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  options+=("$1"); shift
done
# A compiler cache, where one is installed, makes rebuilds cheap. Paths stay absolute (no
# CCACHE_BASEDIR): source locations in crash records are mapped from the absolute source
# folder, and a cached object must never carry another checkout's spelling of them.
if command -v ccache >/dev/null 2>&1; then
  options+=("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache" "-DCMAKE_C_COMPILER_LAUNCHER=ccache")
fi
set -- "${options[@]+"${options[@]}"}"
# The configure step's chatter is kept out of the way, but never its news: a failure shows
# everything CMake said, a success its warnings.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
generator=(); [ -f "$dir/build.ninja" ] || generator=(-G Ninja)
if ! cmake -S . -B "$dir" "${generator[@]+"${generator[@]}"}" "$@" >"$log" 2>&1; then
  cat "$log" >&2
  echo "build.sh: configuring $dir failed (CMake's words above)" >&2
  exit 1
fi
awk '/^CMake (Warning|Deprecation Warning)/ { show = 1 } show { print } /^$/ { show = 0 }' "$log" >&2
jobs=$(nproc)
ninja -C "$dir" -j "$jobs" "${targets[@]+"${targets[@]}"}"
