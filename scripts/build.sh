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
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
else
  cmake -S . -B "$dir" "$@" >/dev/null
fi
jobs=$(nproc)
ninja -C "$dir" -j "$jobs" "${targets[@]+"${targets[@]}"}"
