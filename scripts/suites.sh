# The suites' runner that test.sh sources: suite runs one suite here, lane runs suites one
# after another in the background with each one's output in a log of its own, finish_lanes
# prints each lane suite whole as it ends; the counts and names of what failed are kept for
# the summary. The caller ends what it started with stop_background (its EXIT trap).
step() { printf '\n==== %s\n' "$*"; }
failed=0
passed=0
failures=()
# Logs and results of the suites that run in lanes: suite N writes N.log while it runs, then
# N.done ("RC SECONDS ENDED", ENDED counted from the run's start). Also the early jobs' logs.
logs=$(mktemp -d)
background=()  # every job this run started in the background, ended with the run
# record NAME RC TIMES: counts one suite's result and says it, with what TIMES says.
record() {
  if [ "$2" -eq 0 ]; then
    passed=$((passed + 1))
    echo "passed: $1 ($3)"
  else
    failed=$((failed + 1))
    failures+=("$1")
    echo "FAILED: $1 ($3)"
  fi
}
# suite NAME COMMAND...: runs one suite here and records whether it passed; the run goes on.
suite() {
  local name=$1 rc started
  shift
  step "$name"
  started=$SECONDS
  set +e
  "$@"
  rc=$?
  set -e
  record "$name" "$rc" "$((SECONDS - started)) s"
}
# In a lane: a suite's output goes to its log, its result beside it.
names=()
lane_suite() {
  local id=$1 started=$SECONDS rc
  shift
  set +e
  ("$@") >"$logs/$id.log" 2>&1 </dev/null
  rc=$?
  set -e
  echo "$rc $((SECONDS - started)) $SECONDS" >"$logs/$id.done"
}
# lane "NAME" COMMAND... [-- "NAME" COMMAND...]...: a lane of suites, one after another, in
# the background.
lane() {
  local ids=() commands=() id
  while (($#)); do
    id=${#names[@]}
    names+=("$1")
    shift
    local command=()
    while (($#)) && [ "$1" != -- ]; do command+=("$1"); shift; done
    (($#)) && shift
    ids+=("$id")
    commands+=("$(printf '%q ' "${command[@]}")")
  done
  (
    local i
    for i in "${!ids[@]}"; do eval "lane_suite ${ids[$i]} ${commands[$i]}"; done
  ) &
  background+=($!)
}
# Waits for every lane's suites and prints each whole as it ends, with its result. A suite
# whose lane ended without its result (the lane killed) failed.
finish_lanes() {
  local shown=() id left=${#names[@]} rc seconds ended lanes_running
  while ((left > 0)); do
    lanes_running=0
    for id in "${background[@]}"; do kill -0 "$id" 2>/dev/null && lanes_running=1; done
    for id in "${!names[@]}"; do
      [ -z "${shown[$id]:-}" ] || continue
      if [ -f "$logs/$id.done" ]; then
        read -r rc seconds ended <"$logs/$id.done"
      elif ((lanes_running == 0)); then
        rc=1 seconds=? ended=$SECONDS
        echo "(the suite's lane ended before the suite did)" >>"$logs/$id.log"
      else
        continue
      fi
      step "${names[$id]}"
      cat "$logs/$id.log" 2>/dev/null || true
      record "${names[$id]}" "$rc" "$seconds s, ended $ended s into the run"
      shown[$id]=1
      left=$((left - 1))
    done
    ((left == 0)) || sleep 2
  done
}
# A run cut short (a failed build, an interrupt) ends what it started in the background, and
# what those started: background jobs of a script ignore the interrupt.
stop_tree() {
  local child children
  children=$(pgrep -P "$1" 2>/dev/null || true)
  kill "$1" 2>/dev/null || true
  for child in $children; do stop_tree "$child"; done
}
stop_background() {
  local pid
  for pid in "${background[@]+"${background[@]}"}"; do stop_tree "$pid"; done
}
