#!/usr/bin/env bash
# test.sh's runner (scripts/suites.sh) with stand-in suites: suites side by side in lanes are
# each printed whole under their own heading, a failing suite or one whose lane died is
# counted and named as failed, and a run cut short ends what its lanes started.
#   suites_test.sh SOURCE_DIR
set -u
SOURCE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures_seen=0
fail() { echo "FAIL: $*" >&2; failures_seen=$((failures_seen + 1)); }

# await FILE: waits until FILE exists; a wait that runs out fails the test.
await() {
  local deadline=$((SECONDS + 120))
  until [[ -e "$1" ]]; do
    ((SECONDS < deadline)) || { echo "FAIL: gave up waiting for $1" >&2; exit 1; }
    sleep 0.05
  done
}

# run_runner NAME SCRIPT: SCRIPT (lane calls, then what to check) run in a fresh shell that has
# sourced the runner; its output in $WORK/NAME.out.
run_runner() {
  local name="$1" script="$2"
  (
    cd "$SOURCE" || exit 1
    set -euo pipefail
    source scripts/suites.sh
    trap 'stop_background; rm -rf "$logs"' EXIT
    eval "$script"
  ) >"$WORK/$name.out" 2>&1
}
# suite_text OUT NAME: the lines printed under suite NAME's heading, up to the next heading.
suite_text() {
  awk -v want="==== $2" '/^==== / { inside = ($0 == want); next } inside && NF' "$1"
}

# --- Side by side, printed whole, failures named ---------------------------------------------
# Two lanes whose suites write by turns (each waits for the other's line before its next), and
# a failing suite after the first.
T="$WORK/turns"
mkdir -p "$T"
export T
first() { echo "a1"; touch "$T/a1"; await "$T/b1"; echo "a2"; }
second() { await "$T/a1"; echo "b1"; touch "$T/b1"; echo "b2"; }
refused() { echo "broken"; return 3; }
export -f first second refused await
run_runner turns '
  lane "first" first -- "refused" refused
  lane "second" second
  finish_lanes
  step summary
  echo "counts: $passed passed, $failed failed: ${failures[*]}"'
out="$WORK/turns.out"
cases=(
  # suite       what its heading must hold
  "first|a1 a2 passed: first"
  "second|b1 b2 passed: second"
  "refused|broken FAILED: refused"
)
for row in "${cases[@]}"; do
  name="${row%%|*}"
  want="${row#*|}"
  got="$(suite_text "$out" "$name" | sed 's/ ([0-9]* s, ended [0-9]* s into the run)$//' |
    paste -sd' ')"
  [[ "$got" == "$want" ]] || fail "suite $name printed [$got], not [$want]:
$(cat "$out")"
done
grep -qx "counts: 2 passed, 1 failed: refused" "$out" ||
  fail "the counts or the failure's name are wrong:
$(cat "$out")"

# --- A lane that dies ---------------------------------------------------------------------------
# The lane is killed while its first suite runs: that suite and the one after it never end,
# and both are failures, named.
lane_dies() { echo "started"; echo "$BASHPID" >"$T/dying"; exec sleep 600; }
never_runs() { echo "ran"; }
export -f lane_dies never_runs
run_runner dies '
  lane "dies" lane_dies -- "never runs" never_runs
  await "$T/dying"
  kill -9 "${background[0]}"
  finish_lanes
  echo "counts: $passed passed, $failed failed: ${failures[*]}"'
kill "$(cat "$T/dying")" 2>/dev/null  # the suite's own program, left when its lane was killed
grep -qx "counts: 0 passed, 2 failed: dies never runs" "$WORK/dies.out" ||
  fail "a lane that died did not fail both its suites:
$(cat "$WORK/dies.out")"
grep -qx "ran" "$WORK/dies.out" && fail "a suite ran after its lane died"

# --- Cut short ----------------------------------------------------------------------------------
# A run that stops while a lane's suite runs a program of its own ends that program too.
lingers() { sleep 600 & echo "$!" >"$T/sleeper"; wait; }
export -f lingers
run_runner cut '
  lane "lingers" lingers
  await "$T/sleeper"
  exit 1' # the run ends here, its EXIT trap stopping what it started
sleeper="$(cat "$T/sleeper")"
deadline=$((SECONDS + 120))
while kill -0 "$sleeper" 2>/dev/null; do
  ((SECONDS < deadline)) || { fail "a program a lane started outlived the run"; kill "$sleeper"; break; }
  sleep 0.05
done

if ((failures_seen > 0)); then
  echo "$failures_seen failure(s)" >&2
  exit 1
fi
echo "the runner: all checks passed"
