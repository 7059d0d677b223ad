#!/usr/bin/env bash
# Installs what is missing, builds Dravolint (the program alone: no tests, benchmarks, test
# tools or test switches) and starts it.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh run
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVOLINT_DESKTOP=ON \
  -DDRAVOLINT_TESTS=OFF -DDRAVOLINT_TOOLS=OFF -DDRAVOLINT_BENCH=OFF -DDRAVOLINT_AUTOMATION=OFF \
  -- dravolint
exec build/dravolint "$@"
