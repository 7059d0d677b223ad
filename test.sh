#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit tests, the same unit tests
# under AddressSanitizer + UndefinedBehaviorSanitizer, the fuzz targets briefly, the e2e
# tests in headless Chromium and the desktop smoke test.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh

step() { printf '\n==== %s\n' "$*"; }
jobs=$(nproc)
failed=0
passed=0
record() { if [ "$1" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi; }

step "build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo

step "unit tests"
set +e
(cd build && ctest --output-on-failure -j "$jobs" -L unit)
record $? "unit tests"
set -e

step "keyring tests (a private Secret Service)"
set +e
tests/keyring/run.sh build
record $? "keyring tests"
set -e

step "unit tests under ASan + UBSan"
scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAVOLINT_SANITIZE=ON -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=OFF
set +e
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs" -L unit)
record $? "sanitizer unit tests"
set -e

if ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1; then
  step "fuzz targets"
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVOLINT_FUZZ=ON \
    -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=OFF -DDRAVOLINT_BENCH=OFF -- fuzz_all
  for target in build-fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target"); name=${name#fuzz_}
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    set +e
    "$target" -max_total_time="${FUZZ_SECONDS:-10}" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"build-fuzz/$name.log" 2>&1
    rc=$?
    set -e
    [ $rc -eq 0 ] || tail -n 40 "build-fuzz/$name.log"
    record $rc "fuzz $name"
    rm -rf "$corpus"
  done
fi

if ls tests/page/*.test.mjs >/dev/null 2>&1; then
  step "page unit tests"
  set +e
  node --test tests/page/
  record $? "page unit tests"
  set -e
fi

if [ -f tests/e2e/package.json ]; then
  step "e2e tests"
  set +e
  (cd tests/e2e && DRAVOLINT_BUILD_DIR="$PWD/../../build" node --test --test-concurrency=1 ./*.test.mjs)
  record $? "e2e tests"
  set -e
fi

if [ -x tests/desktop/smoke.sh ] && [ -x build/dravolint ]; then
  step "desktop smoke test"
  set +e
  tests/desktop/smoke.sh build/dravolint
  record $? "desktop smoke test"
  set -e
fi

if [ -d tests/webkit ] && [ -x build/dravolint ]; then
  step "WebKitGTK e2e tests (the real program through WebDriver)"
  set +e
  DRAVOLINT_BUILD_DIR="$PWD/build" timeout 1200 xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session -- node --test --test-concurrency=1 tests/webkit/ 2>&1 \
    | grep -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon'
  record "${PIPESTATUS[0]}" "WebKitGTK e2e tests"
  set -e
fi

step "summary"
echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
