#!/usr/bin/env bash
# Installs what is missing, builds, and runs every suite: the formatting check, unit tests,
# the keyring tests, the same unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# the fuzz targets briefly, the page unit tests, the e2e tests in headless Chromium, the
# install layout, the desktop smoke test and the WebKitGTK e2e tests. Every suite runs on
# every run: a suite that cannot start (its files gone, its program not built) fails.
#
# The sanitizer build and its tests start at once, in a lane of their own beside the main
# build. Once the program is built the other suites run in lanes side by side (the WebKitGTK
# files in two of them on four cores or more), one suite after another within a lane: most of
# them wait on disks, browsers and the core's threads rather than the processor. Each suite writes
# to a log of its own, printed whole when the suite ends, so side-by-side output never mixes.
# The unit tests' temporary folders are on an ext4 of their own, kept in memory
# (scripts/tests_tmp.sh), so their syncs never wait behind the builds' writes.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh test

jobs=$(nproc)
# suite, lane, finish_lanes, stop_background and the results they keep.
source scripts/suites.sh
# webkit_files and webkit_tests: the WebKitGTK files dealt to parts, and one part run.
source scripts/webkit_parts.sh
# tests_tmp_mount, with_tests_tmp and tests_tmp_unmount: the unit tests' temporary folders on
# an ext4 of their own.
source scripts/tests_tmp.sh
trap 'stop_background; rm -rf "$logs" "${DRAVOLINT_SCALE_TREE:-}"; tests_tmp_unmount' EXIT
tests_tmp_mount

# Every tracked C++ file exactly as clang-format (the committed .clang-format) writes it.
check_format() {
  local files
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  [ "${#files[@]}" -gt 0 ] || { echo "no C++ files found"; return 1; }
  clang-format --dry-run --Werror "${files[@]}"
}

# The tests' builds link with lld: it links the program, full debug information and all, in
# a seventh of the time the default linker takes on a busy machine, and the test programs
# are many and large.
link_fast=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)

unit_tests() { (cd build && with_tests_tmp ctest --output-on-failure -j "$jobs" -L unit); }

# Builds only the unit test programs it runs (unit_all), not the keyring tests. No
# optimisation, and line tables rather than full debug information: the sanitizers' reports
# still name each frame's file and line, for a third less work than full debug information.
# It needs nothing of the main build, so it starts with it, at the same priority: on a busy
# machine a lowered priority starves it, and it is the longest chain of the run. Once both
# builds are done, the browsers' suites have the processor to themselves but for its tests.
# The journal's and the xref reader's cases run as eight tests each here, not four: they are
# this lane's longest, and on a machine busy with the browsers' suites more of them side by
# side take a larger share of it.
# Its tests run at the run's own priority. Ahead of the other lanes (5 steps of nice) they
# ended sooner, but the WebKitGTK suites beside them then waited more than half a minute for
# the program's page to load, and failed.
sanitizer_unit_tests() {
  scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DDRAVOLINT_SANITIZE=ON "${link_fast[@]}" \
    -DDRAVOLINT_TESTS=ON -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=OFF -DDRAVOLINT_AUTOMATION=OFF \
    -DDRAVOLINT_UNIT_SHARDS_journal=8 -DDRAVOLINT_UNIT_SHARDS_xref=8 -- unit_all &&
    (cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      with_tests_tmp ctest --output-on-failure -j "$jobs" -L unit)
}

# Each fuzz target for FUZZ_SECONDS (10) from its committed corpus.
fuzz_targets() {
  CC=clang CXX=clang++ scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo "${link_fast[@]}" \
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

suite "formatting (clang-format)" check_format
# Started now, beside the build, as they need nothing of it: the earlier releases' programs
# the older-journals test runs (built from the history at a lower priority, with half the
# cores; the test waits for them, and builds them itself when this failed), and the
# 100,000-file folder both engines' suites scan, made once and only read.
nice -n 5 env DRAVOLINT_OLDER_JOBS=$(((jobs + 1) / 2)) \
  bash tests/invoke/older_journals_test.sh "$PWD" "$PWD/build" --build >"$logs/older.log" 2>&1 &
background+=($!)
DRAVOLINT_SCALE_TREE=$(mktemp -d)
export DRAVOLINT_SCALE_TREE
node -e 'import("./tests/e2e/page_measure.mjs").then((m) => m.makeCadTree(process.argv[1], 100000))' \
  "$DRAVOLINT_SCALE_TREE" >"$logs/scale.log" 2>&1 &
scale_tree=$!
background+=($scale_tree)
# The sanitizer build and its tests take longest, so they have a lane to themselves, started
# beside the main build.
lane "unit tests under ASan + UBSan" sanitizer_unit_tests
# The tests' build lets a WebDriver session drive the program (--automation); the build a
# user makes with ./run.sh never does.
step "build"
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${link_fast[@]}" -DDRAVOLINT_DESKTOP=ON \
  -DDRAVOLINT_TESTS=ON -DDRAVOLINT_TOOLS=ON -DDRAVOLINT_BENCH=ON -DDRAVOLINT_AUTOMATION=ON
echo "built in $SECONDS s from the start"
wait "$scale_tree" || { cat "$logs/scale.log"; echo "making the 100,000-file folder failed"; exit 1; }

lane "unit tests" unit_tests -- "keyring tests (a private Secret Service)" tests/keyring/run.sh build \
  -- "install layout" install_layout -- "desktop smoke test" tests/desktop/smoke.sh build/dravolint
# The fuzz targets in a lane of their own: at the end of the unit tests' lane they were the
# run's last suite, on a machine the other lanes had left half idle.
lane "fuzz targets" fuzz_targets
lane "page unit tests" node --test tests/page/ -- "e2e tests" e2e_tests
# The WebKitGTK files run in two lanes where there are four cores or more.
webkit_parts=1
[ "$jobs" -lt 4 ] || webkit_parts=2
for ((part = 1; part <= webkit_parts; part++)); do
  lane "WebKitGTK e2e tests, part $part of $webkit_parts (the real program through WebDriver)" \
    webkit_tests "$part" "$webkit_parts"
done
finish_lanes

step "summary"
echo "suites: $passed passed, $failed failed, in $SECONDS s"
for name in "${failures[@]+"${failures[@]}"}"; do echo "FAILED: $name"; done
[ "$failed" -eq 0 ]
