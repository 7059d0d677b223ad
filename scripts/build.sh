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
# A compiler cache, where one is installed, makes rebuilds of other checkouts cheap.
if command -v ccache >/dev/null 2>&1; then
  options+=("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache" "-DCMAKE_C_COMPILER_LAUNCHER=ccache")
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
set -- "${options[@]+"${options[@]}"}"
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
jobs=$(nproc)
ninja -C "$dir" -j "$jobs" "${targets[@]+"${targets[@]}"}"
