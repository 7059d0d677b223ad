#!/usr/bin/env bash
# kill -9 at every journal write: dravolint-invoke applies a rename batch, a reorganisation
# that empties the renamed sheets' folder after it, and the reorganisation's undo, each run
# killed by strace at its N-th write to the journal (pwrite64: every page SQLite writes), for
# N = 1, 2, ... until a run ends on its own. After each kill the journal is opened again
# (which settles what the dead writer left), then whatever stands is undone newest first. At
# every point:
#   - after the kill, each file stands at a name it had before or after its move, none lost
#     or doubled;
#   - after the undos, the tree is the tree before the first batch, byte for byte, folders
#     included: no folder the program made is left, none of the user's is gone, and the
#     renames in the folder the reorganisation removed are undone too;
#   - every batch ends undone (or never applied), and every row an undo leaves names its
#     reason;
#   - the opener that settles what the dead writer left is killed too, at one of its own
#     writes, and the next one settles it all the same;
#   - once settled, the batch of the killed run says what its files went through: an apply
#     that moved any file reads stopped (or applied), never planned, underway or "no changes";
#     an undo that put any file back reads partly undone (or undone), never applied.
# The same three runs again on a disk whose no-replace rename answers EINVAL (as FUSE and NFS
# do; strace makes every renameat2 answer so), where a file moves by a hard link at its new
# name and then the unlink of its old one: each run killed at its N-th unlinkat, which is
# the instant between the two for each file it moves (and before each folder it removes).
# Every later run of the tool meets the same disk.
#   kill_sweep_test.sh path/to/dravolint-invoke
set -u
INVOKE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# Kill points run side by side, one a processor, each in a folder of its own.
PARALLEL="$(nproc 2>/dev/null || echo 4)"
# A run longer than this many writes means the sweep never ends: a fault of its own.
MAX_POINTS=2000

command -v strace >/dev/null || {
  echo "strace is missing: the kill sweep cannot run" >&2
  exit 1
}

# The tree every point starts from: sheets a rename batch renames (one to a name another gives
# up in the same batch), then a reorganisation empties into folders it makes, a sheet moved
# into a folder the user made, a user's empty folder, a sheet left where it is.
make_tree() {  # make_tree PROJECT
  mkdir -p "$1/Sheets" "$1/Old" "$1/Arch" "$1/Keep" "$1/Stay"
  for f in "Sheets/A-100.dwg" "Sheets/A-101.dwg" "Sheets/plan 0.DWG" "Old/C-200.dwg" \
    "Stay/S-1.dwg"; do
    printf 'drawing first at %s' "$f" >"$1/$f"
  done
}
rename_args() {  # rename_args PROJECT
  local P="$1"
  printf '{"items":['
  printf '{"old_path":"%s/Sheets/A-100.dwg","new_name":"A-100-GA.dwg"},' "$P"
  printf '{"old_path":"%s/Sheets/plan 0.DWG","new_name":"A-102.dwg"},' "$P"
  printf '{"old_path":"%s/Sheets/A-101.dwg","new_name":"A-100.dwg"}' "$P"
  printf ']}'
}
# After the renames: every sheet of Sheets into New/Deep and New (made), Old's into Arch.
reorg_args() {  # reorg_args PROJECT
  local P="$1"
  printf '{"root":"%s","items":[' "$P"
  printf '{"old_path":"%s/Sheets/A-100-GA.dwg","new_path":"%s/New/Deep/A-100-GA.dwg"},' "$P" "$P"
  printf '{"old_path":"%s/Sheets/A-100.dwg","new_path":"%s/New/Deep/A-100.dwg"},' "$P" "$P"
  printf '{"old_path":"%s/Sheets/A-102.dwg","new_path":"%s/New/A-102.dwg"},' "$P" "$P"
  printf '{"old_path":"%s/Old/C-200.dwg","new_path":"%s/Arch/C-200.dwg"}' "$P" "$P"
  printf ']}'
}
# prepare PHASE PROJECT: the batches before the one the phase kills; prints its command and
# arguments, one a line.
prepare() {
  local phase="${1%-linked}" P="$2"
  make_tree "$P"
  [[ "$phase" == rename ]] && { printf 'apply_renames\n%s\n' "$(rename_args "$P")"; return; }
  invoke apply_renames "$(rename_args "$P")" >/dev/null || echo "FAIL: $phase: the renames failed" >&2
  [[ "$phase" == reorg ]] && { printf 'apply_reorg\n%s\n' "$(reorg_args "$P")"; return; }
  invoke apply_reorg "$(reorg_args "$P")" >/dev/null || echo "FAIL: $phase: the reorganisation failed" >&2
  printf 'rollback_batch\n{"id":2}\n'
}

# The tool on the disk of the phase: on a "-linked" phase's, every renameat2 answers EINVAL.
invoke() {
  if [[ "${DISK:-}" == linked ]]; then
    strace -f -qq -o /dev/null -e trace=renameat2 -e inject=renameat2:error=EINVAL "$INVOKE" "$@"
  else
    "$INVOKE" "$@"
  fi
}
# The strace options that kill a phase's run at its N-th write to the journal, or on a
# "-linked" phase's disk at its N-th unlinkat.
killer() {  # killer PHASE N
  if [[ "$1" == *-linked ]]; then
    printf '%s\n' -e trace=renameat2,unlinkat -e inject=renameat2:error=EINVAL \
      -e "inject=unlinkat:signal=KILL:when=$2"
  else
    printf '%s\n' -e trace=pwrite64 -e "inject=pwrite64:signal=KILL:when=$2"
  fi
}

# The batch a phase's run applies or undoes.
phase_batch() {  # phase_batch PHASE
  [[ "${1%-linked}" == rename ]] && echo 1 || echo 2
}
# The status list_batches gives batch ID.
status_of() {  # status_of LIST ID
  grep -o "\"id\":$2,\"root\":\"[^\"]*\",\"created_at\":[0-9]*,\"status\":\"[a-z]*\"" <<<"$1" |
    sed 's/.*"status":"\([a-z]*\)"$/\1/'
}
# An opener that settles what a dead writer left, killed at its M-th write to the journal, on
# the phase's disk.
settle_killed() {  # settle_killed M
  local on_disk=()
  [[ "${DISK:-}" == linked ]] && on_disk=(-e trace=pwrite64,renameat2 -e inject=renameat2:error=EINVAL)
  strace -f -qq -o /dev/null "${on_disk[@]}" -e "inject=pwrite64:signal=KILL:when=$1" \
    "$INVOKE" list_batches 2>/dev/null | cat >/dev/null
}

# Every folder (ending in "/") and every file with its bytes ("path:bytes"; each file here is
# one line), sorted: two processes, however many files.
state() {
  (cd "$1" && { find . -type d -printf '%p/\n'; grep -r '' .; } | LC_ALL=C sort)
}
# The batches of the journal that still stand (neither undone nor never applied), newest first.
standing_batches() {
  grep -o '"id":[0-9]*,"root":"[^"]*","created_at":[0-9]*,"status":"[a-z]*"' <<<"$1" |
    grep -v '"status":"\(rolledback\|notapplied\)"' | sed 's/^"id":\([0-9]*\),.*"status":"\([a-z]*\)"$/\1 \2/'
}

# one_point PHASE N: one kill point in its own folder. Prints "ended" when the run was not
# killed, and every fault found as lines starting "FAIL: ".
one_point() {
  local phase="$1" n="$2" here="$WORK/$1-$2"
  local P="$here/Project"
  export XDG_DATA_HOME="$here/xdg" HOME="$here/home" DISK=
  [[ "$phase" == *-linked ]] && DISK=linked
  local args kill_at
  mapfile -t args < <(prepare "$phase" "$P")
  mapfile -t kill_at < <(killer "$phase" "$n")
  local pre
  pre="$(state "$P" | grep -v '/$')"
  # Through a pipe: a shell says nothing of a killed command that is not a pipeline's last.
  strace -f -qq -o /dev/null "${kill_at[@]}" "$INVOKE" "${args[@]}" 2>"$here/err" | cat >"$here/out"
  if ((PIPESTATUS[0] != 128 + 9)); then
    echo ended
    return
  fi
  # Opening the journal settles what the killed writer left; the first to try dies at one of
  # its writes (the first to the fourth, by the point), the next settles it.
  settle_killed $((1 + n % 4))
  local batches
  batches="$(invoke list_batches 2>"$here/err")" ||
    echo "FAIL: $phase $n: list_batches after the kill: $(cat "$here/err")"
  local st changed=0
  st="$(status_of "$batches" "$(phase_batch "$phase")")"
  [[ "$(state "$P" | grep -v '/$')" != "$pre" ]] && changed=1
  case "${phase%-linked}" in
    undo)
      ((changed)) && [[ "$st" != partial && "$st" != rolledback ]] &&
        echo "FAIL: $phase $n: files came back, but batch #2 reads \"$st\""
      ;;
    *)
      ((changed)) && [[ "$st" != stopped && "$st" != applied ]] &&
        echo "FAIL: $phase $n: files moved, but batch #$(phase_batch "$phase") reads \"$st\""
      [[ "$st" == underway ]] && echo "FAIL: $phase $n: batch #$(phase_batch "$phase") is still underway once settled"
      ;;
  esac
  # Each file at a name it had (before, or after its move), none lost or doubled.
  local line killed
  killed="$(state "$P")"
  while IFS= read -r line; do
    [[ "$line" == */ ]] && continue
    grep -qxF "$line" "$WORK/$phase.allowed" ||
      echo "FAIL: $phase $n: after the kill, ${line%%:*} holds a file it never held: ${line#*:}"
  done <<<"$killed"
  [[ "$(grep -v '/$' <<<"$killed" | sed 's/^[^:]*://' | LC_ALL=C sort)" == "$(cat "$WORK/contents")" ]] ||
    echo "FAIL: $phase $n: after the kill, files lost or doubled:$(printf '\n    %s' "$killed")"
  # Undo whatever stands, newest first, twice over (a row one undo leaves to another).
  local id status answer round
  for round in 1 2; do
    [[ -n "$(standing_batches "$batches")" ]] || break
    while read -r id status; do
      [[ -n "$id" ]] || continue
      answer="$(invoke rollback_batch "{\"id\":$id}" 2>"$here/err")" ||
        echo "FAIL: $phase $n: undo #$id: $(cat "$here/err")"
      [[ "$answer" =~ \"skipped\":([0-9]+) ]] &&
        (($(grep -o '"reason":"[^"]\+"' <<<"$answer" | wc -l) == BASH_REMATCH[1])) ||
        echo "FAIL: $phase $n: undo #$id left a row without its reason: $answer"
    done < <(standing_batches "$batches")
    batches="$(invoke list_batches 2>/dev/null)"
  done
  local standing
  standing="$(standing_batches "$batches" | paste -sd' ')"
  [[ -z "$standing" ]] || echo "FAIL: $phase $n: after the undos, batches still stand: $standing"
  local after
  after="$(state "$P")"
  [[ "$after" == "$(cat "$WORK/before")" ]] || echo "FAIL: $phase $n: the undos did not give back the tree:
$(diff "$WORK/before" <(echo "$after") | sed 's/^/    /')"
  rm -rf "$here"
}
export -f one_point make_tree reorg_args rename_args prepare state standing_batches invoke killer \
  phase_batch status_of settle_killed
export INVOKE WORK

# The tree before, every file's bytes once each (what no kill may lose or double), and for
# each phase where each file may stand after a kill: where it stood before the killed run, or
# where that run, whole, puts it.
make_tree "$WORK/first/Project"
state "$WORK/first/Project" >"$WORK/before"
grep -v '/$' "$WORK/before" | sed 's/^[^:]*://' | LC_ALL=C sort >"$WORK/contents"
PHASES=(reorg undo rename reorg-linked undo-linked rename-linked)
for phase in "${PHASES[@]}"; do
  whole="$WORK/whole-$phase"
  disk=
  [[ "$phase" == *-linked ]] && disk=linked
  mapfile -t args < <(DISK=$disk XDG_DATA_HOME="$whole/xdg" HOME="$whole/home" prepare "$phase" "$whole/Project")
  state "$whole/Project" >"$WORK/$phase.allowed"
  DISK=$disk XDG_DATA_HOME="$whole/xdg" HOME="$whole/home" invoke "${args[@]}" >/dev/null
  state "$whole/Project" >>"$WORK/$phase.allowed"
done

failures=0
for phase in "${PHASES[@]}"; do
  ended=0
  n=1
  while ((!ended)); do
    if ((n > MAX_POINTS)); then
      echo "FAIL: $phase: still killed after $MAX_POINTS journal writes" >&2
      failures=$((failures + 1))
      break
    fi
    out="$(seq "$n" $((n + PARALLEL - 1)) | xargs -P "$PARALLEL" -I{} bash -c 'one_point "$0" {}' "$phase")"
    grep -q '^ended$' <<<"$out" && ended=1
    while IFS= read -r line; do
      [[ "$line" == ended || -z "$line" ]] && continue
      echo "$line" >&2
      [[ "$line" == FAIL:* ]] && failures=$((failures + 1))
    done <<<"$out"
    n=$((n + PARALLEL))
  done
  echo "$phase: swept $((n - 1)) $([[ "$phase" == *-linked ]] && echo unlinks || echo "journal writes")" >&2
done

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "kill sweep: all checks passed"
