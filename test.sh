#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite: the formatting check, unit tests,
# the keyring tests, the same unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# the fuzz targets briefly, the page unit tests, the e2e tests in headless Chromium, the
# install layout, the desktop smoke test and the WebKitGTK e2e tests. Every suite runs on
# every run: a suite that cannot start (its files gone, its program not built) fails.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

step() { printf '\n==== %s\n' "$*"; }
jobs=$(nproc)
failed=0
passed=0
failures=()
# suite NAME COMMAND...: runs one suite and records whether it passed; the run goes on.
suite() {
  local name=$1 rc started
  shift
  step "$name"
  started=$SECONDS
  set +e
  "$@"
  rc=$?
  set -e
  if [ "$rc" -eq 0 ]; then
    passed=$((passed + 1))
    echo "passed: $name ($((SECONDS - started)) s)"
  else
    failed=$((failed + 1))
    failures+=("$name")
    echo "FAILED: $name ($((SECONDS - started)) s)"
  fi
}

# Every tracked C++ file exactly as clang-format (the committed .clang-format) writes it.
check_format() {
  local files
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  [ "${#files[@]}" -gt 0 ] || { echo "no C++ files found"; return 1; }
  clang-format --dry-run --Werror "${files[@]}"
}

unit_tests() { (cd build && ctest --output-on-failure -j "$jobs" -L unit); }

# Builds only the unit test programs it runs (unit_all), not the keyring tests.
sanitizer_unit_tests() {
  scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DDRAVOLINT_SANITIZE=ON \
    -DDRAVOLINT_TESTS=ON -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=OFF -DDRAVOLINT_AUTOMATION=OFF \
    -- unit_all &&
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --output-on-failure -j "$jobs" -L unit)
}

# Each fuzz target for FUZZ_SECONDS (10) from its committed corpus.
fuzz_targets() {
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DDRAVOLINT_FUZZ=ON -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=OFF -DDRAVOLINT_BENCH=OFF \
    -DDRAVOLINT_AUTOMATION=OFF -- fuzz_all || return 1
  local target name corpus rc ran=0 bad=0
  for target in build-fuzz/fuzz_*; do
    [ -f "$target" ] && [ -x "$target" ] || continue
    name=$(basename "$target")
    name=${name#fuzz_}
    corpus=$(mktemp -d)
    [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
    "$target" -max_total_time="${FUZZ_SECONDS:-10}" -rss_limit_mb=2048 -print_final_stats=0 \
      "$corpus" >"build-fuzz/$name.log" 2>&1
    rc=$?
    rm -rf "$corpus"
    ran=$((ran + 1))
    if [ "$rc" -ne 0 ]; then
      bad=$((bad + 1))
      echo "fuzz target $name failed:"
      tail -n 40 "build-fuzz/$name.log"
    fi
  done
  echo "fuzz targets run: $ran, failed: $bad"
  [ "$ran" -gt 0 ] && [ "$bad" -eq 0 ]
}

# The e2e files run side by side, one for every two cores and at most four: each test opens
# its own bridge, data folder and browser, and waits for states, never for a time.
e2e_tests() {
  local side=$((jobs / 2))
  [ "$side" -ge 1 ] || side=1
  [ "$side" -le 4 ] || side=4
  (cd tests/e2e && DRAVOLINT_BUILD_DIR="$PWD/../../build" node --test --test-concurrency="$side" ./*.test.mjs)
}

# What `cmake --install` lays out: the program, its desktop entry (checked by
# desktop-file-validate) and its icon, and nothing of the tests.
install_layout() {
  local prefix rc=0
  prefix=$(mktemp -d)
  cmake --install build --prefix "$prefix" >/dev/null || rc=1
  if [ "$rc" -eq 0 ]; then
    (cd "$prefix" && find . -type f -o -type l | sort)
    [ -x "$prefix/bin/dravolint" ] || { echo "bin/dravolint missing"; rc=1; }
    desktop-file-validate "$prefix/share/applications/app.dravolint.desktop" || rc=1
    [ -f "$prefix/share/icons/hicolor/scalable/apps/app.dravolint.desktop.svg" ] ||
      { echo "icon missing"; rc=1; }
    if find "$prefix" -name 'dravolint-invoke' -o -name 'dravolint-e2e-bridge' -o -name 'unit_*' |
      grep -q .; then
      echo "a test program was installed"
      rc=1
    fi
  fi
  rm -rf "$prefix"
  return "$rc"
}

webkit_tests() {
  DRAVOLINT_BUILD_DIR="$PWD/build" timeout 1200 xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session -- node --test --test-concurrency=1 tests/webkit/ 2>&1 |
    grep -v -e '^dbus-daemon\[' -e '^SpiRegistry daemon'
  return "${PIPESTATUS[0]}"
}

suite "formatting (clang-format)" check_format
# The tests' build lets a WebDriver session drive the program (--automation); the build a
# user makes with ./run.sh never does.
step "build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRAVOLINT_DESKTOP=ON \
  -DDRAVOLINT_TESTS=ON -DDRAVOLINT_TOOLS=ON -DDRAVOLINT_BENCH=ON -DDRAVOLINT_AUTOMATION=ON
suite "unit tests" unit_tests
suite "keyring tests (a private Secret Service)" tests/keyring/run.sh build
suite "unit tests under ASan + UBSan" sanitizer_unit_tests
suite "fuzz targets" fuzz_targets
# The 100,000-file folder both engines' suites scan, made once and only read.
DRAVOLINT_SCALE_TREE=$(mktemp -d)
export DRAVOLINT_SCALE_TREE
trap 'rm -rf "$DRAVOLINT_SCALE_TREE"' EXIT
node -e 'import("./tests/e2e/page_measure.mjs").then((m) => m.makeCadTree(process.argv[1], 100000))' \
  "$DRAVOLINT_SCALE_TREE"
suite "page unit tests" node --test tests/page/
suite "e2e tests" e2e_tests
suite "install layout" install_layout
suite "desktop smoke test" tests/desktop/smoke.sh build/dravolint
suite "WebKitGTK e2e tests (the real program through WebDriver)" webkit_tests

step "summary"
echo "suites: $passed passed, $failed failed"
for name in "${failures[@]+"${failures[@]}"}"; do echo "FAILED: $name"; done
[ "$failed" -eq 0 ]
