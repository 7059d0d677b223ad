#!/usr/bin/env bash
# bench/compare_builds.sh: the journal's cost in builds side by side, interleaved in one run.
#
#   bench/compare_builds.sh [options] NAME=DRAVOLINT-INVOKE NAME=DRAVOLINT-INVOKE ...
#
# The first build is the one the others are measured against. For each round, each build in
# turn (A B A B ...) runs on a fresh copy of the same tree and a fresh data folder
# (XDG_DATA_HOME):
#   rename: apply_renames of 10,000 renames in 50 folders, then rollback_batch of that batch;
#   reorg:  apply_reorg of 2,000 files from 200 folders into 200 new folders (the 200 old
#           folders are emptied), then rollback_batch of that batch.
# Each step is a fresh dravolint-invoke process; its CPU time (user + sys) and wall time are
# the kernel's for the process, to the microsecond (python3; else /usr/bin/time, to 10 ms).
# After the timed rounds, one more run per build and scenario goes under
# `strace -f -c` for the number of calls (fdatasync, fsync, newfstatat, statx, openat, all).
# The figures are medians over the rounds, with each build's ratio to the first, both of the
# medians and (x_pair) the median of the ratios round by round.
#
# Options:
#   --pairs N     timed rounds (default 4)
#   --load N      N busy loops run beside the whole measurement (default 0)
#   --only S      only the scenario S: rename or reorg
#   --no-strace   no counted run
#   --work DIR    where the trees and data folders go (default: a new folder under TMPDIR;
#                 it must be a real disk, not tmpfs, for fdatasync to cost what it does)
#   --keep        keep the work folder and every step's output
set -euo pipefail

pairs=4
load=0
only=""
counted=1
work=""
keep=0
names=()
programs=()

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed -e '/^set -euo/d' -e 's/^# \{0,1\}//'
  exit "${1:-2}"
}

while (($#)); do
  case "$1" in
    --pairs) pairs="$2"; shift 2 ;;
    --load) load="$2"; shift 2 ;;
    --only) only="$2"; shift 2 ;;
    --no-strace) counted=0; shift ;;
    --work) work="$2"; shift 2 ;;
    --keep) keep=1; shift ;;
    -h | --help) usage 0 ;;
    *=*)
      names+=("${1%%=*}")
      programs+=("$(realpath "${1#*=}")")
      shift
      ;;
    *) echo "unknown argument: $1" >&2; usage ;;
  esac
done
((${#names[@]} >= 1)) || usage
for program in "${programs[@]}"; do
  [[ -x "$program" ]] || { echo "not a program: $program" >&2; exit 2; }
done
case "$only" in "" | rename | reorg) ;; *) echo "--only takes rename or reorg" >&2; exit 2 ;; esac
scenarios=(rename reorg)
[[ -n "$only" ]] && scenarios=("$only")
if ((counted)) && ! command -v strace >/dev/null; then
  echo "strace not found: no counted run" >&2
  counted=0
fi

if [[ -z "$work" ]]; then
  work="$(mktemp -d "${TMPDIR:-/tmp}/dravolint-compare.XXXXXX")"
else
  mkdir -p "$work"
  work="$(realpath "$work")"
fi
case "$work" in *'"'* | *\\*) echo "the work folder's path must need no JSON escaping" >&2; exit 2 ;; esac

load_pids=()
stop_load() {
  local pid
  for pid in "${load_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${load_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  load_pids=()
}
finish() {
  stop_load
  if ((keep)); then
    echo "work folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
}
trap finish EXIT
trap 'exit 130' INT TERM

# --- the trees and the arguments, made once ---------------------------------------------------
# The tree is made at $work/template/<scenario> and copied to $work/tree for each step, so every
# build gets the same paths and the arguments are written once.
tree="$work/tree"

make_rename_template() {
  local dir="$work/template/rename" args="$work/rename.json" i folder name sep=""
  mkdir -p "$dir"
  {
    printf '{"items":['
    for ((i = 0; i < 10000; i++)); do
      folder="Stage $((i / 200))"
      ((i % 200 == 0)) && mkdir "$dir/$folder"
      name="plan $((i % 997)) rev $((i / 997)) issue $i.dwg"
      printf 'drawing %d\n' "$i" >"$dir/$folder/$name"
      printf '%s{"old_path":"%s","new_name":"P100-A-%05d.dwg"}' "$sep" "$tree/$folder/$name" "$i"
      sep=","
    done
    printf ']}'
  } >"$args"
}

make_reorg_template() {
  local dir="$work/template/reorg" args="$work/reorg.json" i from to name sep=""
  mkdir -p "$dir"
  {
    printf '{"root":"%s","items":[' "$tree"
    for ((i = 0; i < 2000; i++)); do
      from="Incoming $((i / 10))"
      to="Sorted $((i % 200))"
      ((i % 10 == 0)) && mkdir "$dir/$from"
      name="sheet $i.dwg"
      printf 'sheet %d\n' "$i" >"$dir/$from/$name"
      printf '%s{"old_path":"%s","new_path":"%s"}' "$sep" "$tree/$from/$name" "$tree/$to/$name"
      sep=","
    done
    printf ']}'
  } >"$args"
}

# --- one step -------------------------------------------------------------------------------
# fresh_copy SCENARIO: the tree at $tree and an empty data folder at $work/data, both written
# to the disk, so no step pays for the copy's writes in its own fdatasync.
fresh_copy() {
  rm -rf "$tree" "$work/data"
  cp -a "$work/template/$1" "$tree"
  mkdir "$work/data"
  sync -f "$work"
}

# The program runs with this script's standard input and output.
wait4_timer='
import os, sys, time
out, argv = sys.argv[1], sys.argv[2:]
start = time.monotonic()
pid = os.fork()
if pid == 0:
    try:
        os.execv(argv[0], argv)
    finally:
        os._exit(127)
_, status, usage = os.wait4(pid, 0)
wall = time.monotonic() - start
with open(out, "w") as f:
    f.write("%.6f %.6f %.6f\n" % (wall, usage.ru_utime, usage.ru_stime))
sys.exit(os.waitstatus_to_exitcode(status))
'

# run_timed TIME-FILE PROGRAM ARGS...: runs the program, writing "wall user sys" in seconds
# to TIME-FILE. The times are the kernel's own for the child (wait4), to the microsecond;
# /usr/bin/time rounds them to 10 ms, too coarse for a step of a tenth of a second.
run_timed() {
  if command -v python3 >/dev/null; then
    python3 -c "$wait4_timer" "$@"
  else
    local out="$1"
    shift
    /usr/bin/time -f '%e %U %S' -o "$out" "$@"
  fi
}

# timed OUT-PREFIX PROGRAM COMMAND ARGS-FILE: runs one command, leaving its answer in
# OUT-PREFIX.json and "wall user sys" in OUT-PREFIX.time.
timed() {
  XDG_DATA_HOME="$work/data" run_timed "$1.time" \
    "$2" "$3" - <"$4" >"$1.json" 2>"$1.err" || {
    echo "$3 failed: $(cat "$1.err")" >&2
    exit 1
  }
}

# counted OUT-PREFIX PROGRAM COMMAND ARGS-FILE: as timed, under strace -f -c.
counted_run() {
  XDG_DATA_HOME="$work/data" strace -f -c -o "$1.strace" \
    "$2" "$3" - <"$4" >"$1.json" 2>"$1.err" || {
    echo "$3 failed: $(cat "$1.err")" >&2
    exit 1
  }
}

json_number() {  # json_number KEY FILE
  sed -n "s/.*\"$1\":\([0-9]*\).*/\1/p" "$2" | head -n 1
}

# run_scenario SCENARIO BUILD-INDEX ROUND RUNNER: apply then undo, checking every file went
# and came back. RUNNER is timed or counted_run.
run_scenario() {
  local scenario="$1" b="$2" round="$3" runner="$4"
  local name="${names[$b]}" program="${programs[$b]}"
  local expected=10000 command=apply_renames out="$work/out/$round-$name-$1"
  if [[ "$scenario" == reorg ]]; then
    expected=2000
    command=apply_reorg
  fi
  fresh_copy "$scenario"
  "$runner" "$out-apply" "$program" "$command" "$work/$scenario.json"
  local batch applied
  batch="$(json_number batch_id "$out-apply.json")"
  applied="$(json_number applied "$out-apply.json")"
  if [[ "$applied" != "$expected" ]]; then
    echo "$name $command applied ${applied:-?} of $expected: $(head -c 400 "$out-apply.json")" >&2
    exit 1
  fi
  printf '{"id":%s}' "$batch" >"$out-undo.args"
  sync -f "$work"
  "$runner" "$out-undo" "$program" rollback_batch "$out-undo.args"
  applied="$(json_number applied "$out-undo.json")"
  if [[ "$applied" != "$expected" ]]; then
    echo "$name undo restored ${applied:-?} of $expected: $(head -c 400 "$out-undo.json")" >&2
    exit 1
  fi
  if ! diff -rq "$work/template/$scenario" "$tree" >/dev/null; then
    echo "$name: the tree after the undo differs from the tree before the batch" >&2
    exit 1
  fi
  if [[ "$runner" == timed ]]; then
    local phase
    for phase in apply undo; do
      read -r wall user sys <"$out-$phase.time"
      printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$round" "$name" "$scenario" "$phase" "$wall" \
        "$user" "$sys" >>"$work/times.tsv"
    done
  else
    for phase in apply undo; do
      awk -v name="$name" -v s="$scenario" -v p="$phase" '
        $NF ~ /^(fdatasync|fsync|newfstatat|statx|openat|total)$/ && $4 ~ /^[0-9]+$/ {
          printf "%s\t%s\t%s\t%s\t%s\n", name, s, p, $NF, $4
        }' "$out-$phase.strace" >>"$work/calls.tsv"
    done
  fi
}

# --- the run --------------------------------------------------------------------------------
mkdir -p "$work/out"
: >"$work/times.tsv"
: >"$work/calls.tsv"
for scenario in "${scenarios[@]}"; do "make_${scenario}_template"; done

if ((load > 0)); then
  # Each loop ends by itself after an hour should this script be killed without its trap.
  for ((k = 0; k < load; k++)); do
    timeout 3600 sh -c 'while :; do :; done' &
    load_pids+=("$!")
  done
fi

echo "builds: $(for b in "${!names[@]}"; do printf '%s=%s ' "${names[$b]}" "${programs[$b]}"; done)"
echo "rounds: $pairs; busy loops: $load; CPUs: $(nproc); load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 1; round <= pairs; round++)); do
  for scenario in "${scenarios[@]}"; do
    for b in "${!names[@]}"; do run_scenario "$scenario" "$b" "$round" timed; done
  done
  echo "round $round done (load average $(cut -d' ' -f1 /proc/loadavg))" >&2
done
if ((counted)); then
  for scenario in "${scenarios[@]}"; do
    for b in "${!names[@]}"; do run_scenario "$scenario" "$b" counted counted_run; done
  done
fi
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
stop_load

# --- the figures ----------------------------------------------------------------------------
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
figure() {  # figure NAME SCENARIO PHASE cpu|wall
  awk -F'\t' -v n="$1" -v s="$2" -v p="$3" -v what="$4" \
    '$2 == n && $3 == s && $4 == p { print (what == "cpu" ? $6 + $7 : $5) }' "$work/times.tsv" | median
}
calls() {  # calls NAME SCENARIO PHASE SYSCALL
  awk -F'\t' -v n="$1" -v s="$2" -v p="$3" -v c="$4" \
    '$1 == n && $2 == s && $3 == p && $4 == c { print $5; found = 1 } END { if (!found) print 0 }' \
    "$work/calls.tsv"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# paired NAME BASE SCENARIO PHASE: the median over the rounds of NAME's CPU over BASE's in the
# same round. Steps of one round run minutes apart at most, so a machine that slows down or
# speeds up between rounds moves both sides of each ratio alike.
paired() {
  awk -F'\t' -v n="$1" -v b="$2" -v s="$3" -v p="$4" '
    $3 == s && $4 == p && ($2 == n || $2 == b) { cpu[$1, $2] = $6 + $7; rounds[$1] = 1 }
    END { for (r in rounds) if (cpu[r, b] > 0 && (r, n) in cpu) print cpu[r, n] / cpu[r, b] }' \
    "$work/times.tsv" | median | awk '{ printf "%.2f", $1 }'
}

echo
echo "CPU = user + sys of the dravolint-invoke process, seconds; medians of $pairs rounds."
echo "x_pair: the median of each round's CPU ratio to the first build in that round."
printf '%-8s %-6s %-14s %8s %7s %7s %8s %7s' scenario phase build cpu_s x_cpu x_pair wall_s x_wall
((counted)) && printf ' %9s %6s %10s %6s %7s %9s' fdatasync fsync newfstatat statx openat syscalls
echo
base="${names[0]}"
for scenario in "${scenarios[@]}"; do
  for phase in apply undo; do
    base_cpu="$(figure "$base" "$scenario" "$phase" cpu)"
    base_wall="$(figure "$base" "$scenario" "$phase" wall)"
    for b in "${!names[@]}"; do
      name="${names[$b]}"
      cpu="$(figure "$name" "$scenario" "$phase" cpu)"
      wall="$(figure "$name" "$scenario" "$phase" wall)"
      printf '%-8s %-6s %-14s %8.3f %7s %7s %8.3f %7s' "$scenario" "$phase" "$name" "$cpu" \
        "$(ratio "$cpu" "$base_cpu")" "$(paired "$name" "$base" "$scenario" "$phase")" "$wall" \
        "$(ratio "$wall" "$base_wall")"
      if ((counted)); then
        printf ' %9s %6s %10s %6s %7s %9s' \
          "$(calls "$name" "$scenario" "$phase" fdatasync)" "$(calls "$name" "$scenario" "$phase" fsync)" \
          "$(calls "$name" "$scenario" "$phase" newfstatat)" "$(calls "$name" "$scenario" "$phase" statx)" \
          "$(calls "$name" "$scenario" "$phase" openat)" "$(calls "$name" "$scenario" "$phase" total)"
      fi
      echo
    done
  done
done
echo
echo "every step:"
printf 'round\tbuild\tscenario\tphase\twall\tuser\tsys\n'
cat "$work/times.tsv"
