#!/usr/bin/env bash
# kill -9 at every journal write: dravolint-invoke applies a reorganisation, undoes it, and
# applies a rename batch, each run killed by strace at its N-th write to the journal
# (pwrite64: every page SQLite writes), for N = 1, 2, ... until a run ends on its own. After
# each kill the journal is opened again (which settles what the dead writer left), then
# whatever stands is undone newest first. At every point:
#   - after the kill, each file stands at a name it had before or after its move, none lost
#     or doubled;
#   - after the undos, the tree is the tree before the batch, byte for byte, folders
#     included: no folder the program made is left, none of the user's is gone;
#   - every batch ends undone (or never applied), and every row an undo leaves names its
#     reason.
#   kill_sweep_test.sh path/to/dravolint-invoke
set -u
INVOKE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
# Kill points run side by side, each in a folder of its own.
PARALLEL=4
# A run longer than this many writes means the sweep never ends: a fault of its own.
MAX_POINTS=2000

command -v strace >/dev/null || {
  echo "strace is missing: the kill sweep cannot run" >&2
  exit 1
}

# The tree every point starts from: sheets emptied into folders the batch makes, a sheet
# moved into a folder the user made, a user's empty folder, a sheet left where it is.
make_tree() {  # make_tree PROJECT
  mkdir -p "$1/Sheets" "$1/Old" "$1/Arch" "$1/Keep" "$1/Stay"
  for f in "Sheets/A-100.dwg" "Sheets/A-101.dwg" "Sheets/plan 0.DWG" "Old/C-200.dwg" \
    "Stay/S-1.dwg"; do
    printf 'drawing first at %s' "$f" >"$1/$f"
  done
}
# The reorganisation: every sheet of Sheets into New/Deep (made), Old's sheet into Arch.
reorg_args() {  # reorg_args PROJECT
  local P="$1"
  printf '{"root":"%s","items":[' "$P"
  printf '{"old_path":"%s/Sheets/A-100.dwg","new_path":"%s/New/Deep/A-100.dwg"},' "$P" "$P"
  printf '{"old_path":"%s/Sheets/A-101.dwg","new_path":"%s/New/Deep/A-101.dwg"},' "$P" "$P"
  printf '{"old_path":"%s/Sheets/plan 0.DWG","new_path":"%s/New/plan 0.DWG"},' "$P" "$P"
  printf '{"old_path":"%s/Old/C-200.dwg","new_path":"%s/Arch/C-200.dwg"}' "$P" "$P"
  printf ']}'
}
rename_args() {  # rename_args PROJECT
  local P="$1"
  printf '{"items":['
  printf '{"old_path":"%s/Sheets/A-100.dwg","new_name":"A-100-GA.dwg"},' "$P"
  printf '{"old_path":"%s/Sheets/plan 0.DWG","new_name":"A-102.dwg"},' "$P"
  printf '{"old_path":"%s/Sheets/A-101.dwg","new_name":"A-100.dwg"}' "$P"
  printf ']}'
}

# Files with their bytes, and folders.
state() {
  (cd "$1" && find . -print | LC_ALL=C sort | while IFS= read -r p; do
    if [[ -f "$p" && ! -L "$p" ]]; then echo "$p = $(cat "$p")"; else echo "$p/"; fi
  done)
}
files_by_content() {  # what each file's bytes are now at: "content<TAB>path" lines, sorted
  (cd "$1" && find . -type f -print | LC_ALL=C sort | while IFS= read -r p; do
    printf '%s\t%s\n' "$(cat "$p")" "$p"
  done)
}

# one_point PHASE N: one kill point in its own folder. Prints "ended" when the run was not
# killed, and every fault found, one a line, as "FAIL: ...".
one_point() {
  local phase="$1" n="$2" here="$WORK/$1-$2"
  local P="$here/Project"
  mkdir -p "$here"
  export XDG_DATA_HOME="$here/xdg" HOME="$here/home"
  make_tree "$P"
  local before
  before="$(state "$P")"
  # Where each file may stand once the run is killed: its place before, or after, the batch.
  local allowed="$here/allowed"
  files_by_content "$P" >"$allowed"
  local args
  case "$phase" in
    reorg) args=("apply_reorg" "$(reorg_args "$P")") ;;
    rename) args=("apply_renames" "$(rename_args "$P")") ;;
    undo)
      "$INVOKE" apply_reorg "$(reorg_args "$P")" >"$here/applied.json" 2>&1 ||
        echo "FAIL: $phase $n: the reorganisation failed: $(cat "$here/applied.json")"
      files_by_content "$P" >>"$allowed"
      args=("rollback_batch" '{"id":1}')
      ;;
  esac
  if [[ "$phase" != undo ]]; then
    # The same batch run to its end in a folder of its own shows where each file goes.
    local whole="$here/whole"
    make_tree "$whole/Project"
    XDG_DATA_HOME="$whole/xdg" HOME="$whole/home" "$INVOKE" "${args[0]}" \
      "$("${phase}_args" "$whole/Project")" >/dev/null 2>&1
    files_by_content "$whole/Project" >>"$allowed"
  fi

  strace -f -qq -o "$here/trace" -e trace=pwrite64 -e "inject=pwrite64:signal=KILL:when=$n" \
    "$INVOKE" "${args[@]}" >"$here/out" 2>"$here/err"
  if ! grep -q 'killed by SIGKILL' "$here/trace"; then
    echo ended
    return
  fi
  # Opening the journal settles what the killed writer left.
  "$INVOKE" list_batches >"$here/batches.json" 2>"$here/err" ||
    echo "FAIL: $phase $n: list_batches after the kill: $(cat "$here/err")"
  # Each file at a name it had (before, or after its move), none lost or doubled.
  local content path
  while IFS=$'\t' read -r content path; do
    grep -qxF "$content"$'\t'"$path" "$allowed" ||
      echo "FAIL: $phase $n: after the kill, $path holds [$content], a name that file never had"
  done < <(files_by_content "$P")
  [[ "$(files_by_content "$P" | cut -f1 | LC_ALL=C sort)" == "$(cat "$WORK/contents")" ]] ||
    echo "FAIL: $phase $n: after the kill, files lost or doubled: $(files_by_content "$P" | cut -f1 | tr '\n' ' ')"
  # Undo whatever stands, newest first.
  local ids id answer
  for round in 1 2; do
    ids="$(python3 -c 'import json, sys
for b in json.load(open(sys.argv[1])):
  if b["status"] not in ("rolledback", "notapplied"): print(b["id"])' "$here/batches.json")"
    for id in $ids; do
      answer="$("$INVOKE" rollback_batch "{\"id\":$id}" 2>"$here/err")" ||
        echo "FAIL: $phase $n: undo #$id: $(cat "$here/err")"
      python3 -c 'import json, sys
d = json.loads(sys.argv[1])
if d["skipped"] != len(d["not_done"]) or not all(x["reason"] for x in d["not_done"]):
  print("FAIL: " + sys.argv[2] + ": a row left without its reason: " + sys.argv[1])' \
        "$answer" "$phase $n: undo #$id" 2>/dev/null
    done
    "$INVOKE" list_batches >"$here/batches.json" 2>/dev/null
  done
  local standing
  standing="$(python3 -c 'import json, sys
print(" ".join("#%d %s" % (b["id"], b["status"]) for b in json.load(open(sys.argv[1]))
               if b["status"] not in ("rolledback", "notapplied")))' "$here/batches.json")"
  [[ -z "$standing" ]] || echo "FAIL: $phase $n: after the undos, batches still stand: $standing"
  local after
  after="$(state "$P")"
  [[ "$after" == "$before" ]] || echo "FAIL: $phase $n: the undos did not give back the tree:
$(diff <(echo "$before") <(echo "$after") | sed 's/^/    /')"
  rm -rf "$here"
}
export -f one_point make_tree reorg_args rename_args state files_by_content
export INVOKE WORK

# Every file's bytes, once each: what no kill may lose or double.
make_tree "$WORK/first"
files_by_content "$WORK/first" | cut -f1 | LC_ALL=C sort >"$WORK/contents"

failures=0
for phase in reorg undo rename; do
  ended=0
  points=0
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
  echo "$phase: swept up to $((n - 1)) journal writes" >&2
done

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "kill sweep: all checks passed"
