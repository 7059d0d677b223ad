#!/usr/bin/env bash
# An undo stopped by the data folder's disk filling up finishes once room is back, each step a
# process of its own as a user's commands are: 3,000 renames journalled on an 8 MB disk; their
# undo is stopped once its first group of marks is in (strace stops the tool at the first
# rename of the second group) while the disk is filled to its last 64 KB; the filler goes,
# and the next undo puts back every file left, the batch reading rolled back.
#   full_data_disk_test.sh path/to/dravolint-invoke
# Mounting the small disk needs root; elsewhere the test says so and is skipped.
set -u
INVOKE="$1"
WORK="$(mktemp -d)"
MOUNTED=""
cleanup() {
  [[ -n "$MOUNTED" ]] && umount "$MOUNTED" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_DATA_HOME="$WORK/xdg"
export HOME="$WORK/home"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

mkdir -p "$XDG_DATA_HOME" "$HOME" "$WORK/tree"
if [[ "$(id -u)" != 0 ]] || ! mount -t tmpfs -o size=8m tmpfs "$XDG_DATA_HOME" 2>/dev/null; then
  echo "skipped: mounting a small data disk needs root" >&2
  exit 0
fi
MOUNTED="$XDG_DATA_HOME"

# The journal's groups of marks hold this many rows each.
GROUP=512
FILES=3000
items=""
for i in $(seq "$FILES"); do
  : >"$WORK/tree/Project 2024 - General Arrangement plan $i.DWG"
  items+="{\"old_path\":\"$WORK/tree/Project 2024 - General Arrangement plan $i.DWG\",\"new_name\":\"PRJ-2024-GA-$i.dwg\"},"
done
printf '{"items":[%s]}' "${items%,}" >"$WORK/renames.json"
before="$(ls "$WORK/tree" | LC_ALL=C sort)"
applied="$("$INVOKE" apply_renames - <"$WORK/renames.json" 2>&1)" || fail "apply_renames: $applied"
[[ "$applied" =~ ^\{\"batch_id\":([0-9]+),\"applied\":$FILES, ]] || fail "apply_renames: $applied"
batch="${BASH_REMATCH[1]:-0}"

# Fills the data disk, then gives its last 64 KB back.
fill_leaving_64k() {
  dd if=/dev/zero of="$XDG_DATA_HOME/filler" bs=64k 2>/dev/null
  : >"$XDG_DATA_HOME/filler-tail"
  while printf x >>"$XDG_DATA_HOME/filler-tail" 2>/dev/null; do :; done
  rm -f "$XDG_DATA_HOME/filler-tail"
  local size
  size="$(stat -c %s "$XDG_DATA_HOME/filler")"
  truncate -s $((size > 65536 ? size - 65536 : 0)) "$XDG_DATA_HOME/filler"
}

mkfifo "$WORK/undo.trace"
strace -f -qq -o "$WORK/undo.trace" -e trace=rename,renameat,renameat2 \
  -e inject=rename,renameat,renameat2:signal=SIGSTOP:when=$((GROUP + 1)) \
  "$INVOKE" rollback_batch "{\"id\":$batch}" >"$WORK/undo.out" 2>&1 &
tracer=$!
exec 3<"$WORK/undo.trace"
while IFS= read -r line <&3; do [[ "$line" == *"stopped by SIGSTOP"* ]] && break; done
fill_leaving_64k
kill -CONT "$(pgrep -P "$tracer")"
cat <&3 >/dev/null
exec 3<&-
wait "$tracer" && fail "the undo on a full disk said it finished: $(cat "$WORK/undo.out")"
stopped="$(cat "$WORK/undo.out")"
[[ "$stopped" =~ ^Put\ back\ ([0-9,]+)\ of\ 3,000\ files,\ then\ stopped\.\ The\ disk\ holding\ Dravolint\'s\ data\ folder.*\ is\ full ]] ||
  fail "the stopped undo: $stopped"
put_back="${BASH_REMATCH[1]//,/}"

rm -f "$XDG_DATA_HOME/filler"
finished="$("$INVOKE" rollback_batch "{\"id\":$batch}" 2>&1)" || fail "the undo once room is back: $finished"
[[ "$finished" == "{\"batch_id\":$batch,\"applied\":$((FILES - ${put_back:-0})),\"skipped\":0,\"messages\":[],\"not_done\":[]}" ]] ||
  fail "the undo once room is back: $finished"
[[ "$(ls "$WORK/tree" | LC_ALL=C sort)" == "$before" ]] || fail "the files are not all back"
listed="$("$INVOKE" list_batches 2>&1)"
[[ "$listed" == *"\"status\":\"rolledback\""* ]] || fail "the batch does not read rolled back: $listed"

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "full data disk: all checks passed"
