#!/usr/bin/env bash
# Undo through dravolint-invoke when a batch's folder is later reached another way, replaced,
# emptied and made again, or stands on another disk: each case a user's own steps between
# the batches, then the undos the user would ask for. Whatever the case, an undo never moves
# a later batch's file, never acts on another folder or disk than its batch's, answers with
# the reason of every row it leaves, its preview says what it then restores, and undoing
# what stands newest first gives back the tree as it was.
#   undo_identity_test.sh path/to/dravolint-invoke
# Cases that need mounts (root) say so and are skipped elsewhere.
set -u
INVOKE="$1"
WORK="$(mktemp -d)"
MOUNTS=()
cleanup() {
  local m
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount "${MOUNTS[i]}" 2>/dev/null; done
  for m in "${LOOPS[@]:-}"; do [[ -n "$m" ]] && losetup -d "$m" 2>/dev/null; done
  rm -rf "$WORK"
}
LOOPS=()
trap cleanup EXIT
export XDG_DATA_HOME="$WORK/xdg"
export HOME="$WORK/home"
export PATH="$PATH:/usr/sbin:/sbin"
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
skip() { echo "skipped: $*" >&2; }

# run CASE COMMAND ARGS: the tool's JSON answer in $OUT; a refusal of the whole command fails.
run() {
  local name="$1"
  shift
  OUT="$("$INVOKE" "$@" 2>"$WORK/stderr")" || fail "$name: $1 failed: $(cat "$WORK/stderr")"
}
# Fields of the tool's own compact JSON answers, read without a JSON tool: the answers'
# members come in a fixed order and the paths here hold no quote.
num() {  # num JSON KEY: the first number under KEY ("" when none)
  [[ "$1" =~ \"$2\":(-?[0-9]+) ]] && echo "${BASH_REMATCH[1]}"
}
reasons() {  # reasons JSON: the reasons of the rows left, in order, one space between
  grep -o '"reason":"[^"]*"' <<<"$1" | sed 's/^"reason":"//; s/"$//' | paste -sd' '
}
blocked() {  # blocked JSON: how many preview rows are held back
  grep -o '"blocked":"[^"]\+"' <<<"$1" | wc -l
}
renames() {  # renames CASE FROM NEW_NAME [FROM NEW_NAME ...]: one batch; its id in $BATCH
  local name="$1" items=""
  shift
  while (($# >= 2)); do
    items+="{\"old_path\":$(json_text "$1"),\"new_name\":$(json_text "$2")},"
    shift 2
  done
  run "$name" apply_renames "{\"items\":[${items%,}]}"
  BATCH="$(num "$OUT" batch_id)"
}
reorg() {  # reorg CASE ROOT FROM TO [FROM TO ...]: one reorganisation; its id in $BATCH
  local name="$1" root="$2" items=""
  shift 2
  while (($# >= 2)); do
    items+="{\"old_path\":$(json_text "$1"),\"new_path\":$(json_text "$2")},"
    shift 2
  done
  run "$name" apply_reorg "{\"root\":$(json_text "$root"),\"items\":[${items%,}]}"
  BATCH="$(num "$OUT" batch_id)"
}
json_text() { printf '"%s"' "$1"; }
undo() { run "$1" rollback_batch "{\"id\":$2}"; }
preview() { run "$1" preview_undo "{\"id\":$2}"; }
# Every row an answer leaves names its reason: skipped equals the reasons given, none empty.
expect_named() {
  local name="$1" answer="$2" left
  left="$(grep -o '"reason":"[^"]\+"' <<<"$answer" | wc -l)"
  [[ "$left" == "$(num "$answer" skipped)" ]] || fail "$name: a row left without its reason: $answer"
}
# Files and folders with every file's bytes, links as links.
state() {
  (cd "$1" && find . -print | LC_ALL=C sort | while IFS= read -r p; do
    if [[ -L "$p" ]]; then
      echo "$p -> $(readlink "$p")"
    elif [[ -f "$p" ]]; then
      echo "$p = $(cat "$p")"
    else
      echo "$p/"
    fi
  done)
}
expect_state() {  # expect_state CASE FOLDER WANT
  local got
  got="$(state "$2")"
  [[ "$got" == "$3" ]] || fail "$1: the tree is not as it should be:
$(diff <(echo "$3") <(echo "$got"))"
}
can_mount() { [[ "$(id -u)" == 0 ]] && command -v mount >/dev/null; }

# --- A later batch's drawing, its folder reached another way --------------------------------
# Batch 1 renames old-a in "Job 12"; the folder is renamed Issued (or bound there), batches 2
# and 3 rename there (A-101 onwards, then old-b to A-101); the folder is reached as "Job 12"
# again (renamed back, or a link left at that name). Undo 1 first must leave the later
# batches' drawings where they are ("later batch"), and undoing 3, 2, 1 brings back the
# folder as it was.
later_batch_case() {  # later_batch_case NAME HOW (back | link | bind)
  local name="$1" how="$2" B="$WORK/$1"
  local D="$B/Job 12"
  mkdir -p "$D"
  echo A >"$D/old-a.dwg"
  echo B >"$D/old-b.dwg"
  local before
  before="$(state "$D")"
  renames "$name" "$D/old-a.dwg" A-101.dwg
  local b1="$BATCH" via
  case "$how" in
    back | link)
      mv "$D" "$B/Issued"
      via="$B/Issued"
      ;;
    bind)
      mkdir "$B/Bound"
      mount --bind "$D" "$B/Bound" || { skip "$name: mount --bind refused"; return; }
      MOUNTS+=("$B/Bound")
      via="$B/Bound"
      ;;
  esac
  renames "$name" "$via/A-101.dwg" A-101-GA.dwg
  local b2="$BATCH"
  renames "$name" "$via/old-b.dwg" A-101.dwg
  local b3="$BATCH"
  case "$how" in
    back) mv "$B/Issued" "$D" ;;
    link) ln -s Issued "$D" ;;
    bind) ;;
  esac
  local at="$D"
  [[ "$how" == link ]] && at="$B/Issued"
  local after
  after="$(state "$at")"

  undo "$name" "$b1"
  [[ "$(num "$OUT" applied)" == 0 ]] || fail "$name: undo #$b1 first moved a file: $OUT"
  [[ "$(reasons "$OUT")" == "later batch" ]] || fail "$name: undo #$b1 first: $OUT"
  [[ "$(num "$OUT" later_batch)" == "$b3" ]] ||
    fail "$name: undo #$b1 names another batch to undo first: $OUT"
  expect_state "$name: after undo #$b1 first" "$at" "$after"
  # Renamed back, the later batches' folder is reached by its name of then again to undo them.
  for id in "$b3" "$b2" "$b1"; do
    if [[ "$how" == back ]]; then
      if [[ "$id" == "$b1" ]]; then mv "$B/Issued" "$D"; else [[ -d "$D" ]] && mv "$D" "$B/Issued"; fi
    fi
    undo "$name" "$id"
    [[ "$(num "$OUT" applied)" == 1 ]] || fail "$name: undo #$id newest first: $OUT"
  done
  expect_state "$name: newest first" "$at" "$before"
}
later_batch_case renamed_back back
later_batch_case link_left link
if can_mount; then later_batch_case bind_mount bind; else skip "bind_mount: needs root"; fi

# --- A colleague's new file at the old name ---------------------------------------------------
# Batch 1 renames old.dwg (A) away; a colleague saves C as old.dwg; batch 2 renames that away.
# Undo 1 first would take the name batch 2 must go back to: undo #2 first.
B="$WORK/colleague"
mkdir -p "$B"
echo A >"$B/old.dwg"
renames colleague "$B/old.dwg" A-1.dwg
c1="$BATCH"
echo C >"$B/old.dwg"
renames colleague "$B/old.dwg" C-1.dwg
c2="$BATCH"
undo colleague "$c1"
[[ "$(num "$OUT" applied)" == 0 && "$(reasons "$OUT")" == "later batch" &&
  "$(num "$OUT" later_batch)" == "$c2" ]] ||
  fail "colleague: undo #$c1 first: $OUT"
expect_state colleague "$B" "$(printf './\n./A-1.dwg = A\n./C-1.dwg = C')"
undo colleague "$c2"
[[ "$(num "$OUT" applied)" == 1 ]] || fail "colleague: undo #$c2: $OUT"
expect_state colleague "$B" "$(printf './\n./A-1.dwg = A\n./old.dwg = C')"

# --- The emptied folder made again by the user ------------------------------------------------
# Batch 1 renames in Sheets; a reorganisation moves every sheet into Arch and removes the empty
# Sheets; the user makes Sheets again. The reorganisation's undo puts the sheets back into
# the user's Sheets, and that folder is then the one batch 1 knew: its undo restores the name.
remade_case() {  # remade_case NAME HOW (mkdir | link)
  local name="$1" how="$2" P="$WORK/$1/Project"
  mkdir -p "$P/Sheets" "$P/Arch"
  echo 1 >"$P/Sheets/plan 1.dwg"
  echo 2 >"$P/Sheets/plan 2.dwg"
  local before
  before="$(state "$WORK/$name")"
  renames "$name" "$P/Sheets/plan 1.dwg" A-001.dwg
  local r1="$BATCH"
  reorg "$name" "$P" "$P/Sheets/A-001.dwg" "$P/Arch/A-001.dwg" "$P/Sheets/plan 2.dwg" "$P/Arch/plan 2.dwg"
  local r2="$BATCH"
  [[ -e "$P/Sheets" ]] && fail "$name: the reorganisation left the emptied Sheets"
  case "$how" in
    mkdir) mkdir "$P/Sheets" ;;
    link) mv "$P" "$WORK/$name/Project 2" && ln -s "Project 2" "$P" ;;
  esac
  undo "$name" "$r2"
  [[ "$(num "$OUT" applied)" == 2 ]] || fail "$name: undo #$r2: $OUT"
  undo "$name" "$r1"
  [[ "$(num "$OUT" applied)" == 1 ]] || fail "$name: undo #$r1 after #$r2: $OUT"
  [[ "$how" == link ]] && rm "$P" && mv "$WORK/$name/Project 2" "$P"
  expect_state "$name" "$WORK/$name" "$before"
}
remade_case remade_by_user mkdir
remade_case project_moved_link_left link

# --- A folder the user made where an undone batch had made one ---------------------------------
# Batch 1 moves a sheet into Arch, which it makes; undone, Arch goes. The user makes Arch;
# batch 2 moves a sheet into it. Undo 2 leaves the user's Arch.
B="$WORK/users_arch"
mkdir -p "$B/Sheets"
echo 1 >"$B/Sheets/a.dwg"
reorg users_arch "$B" "$B/Sheets/a.dwg" "$B/Arch/a.dwg"
a1="$BATCH"
undo users_arch "$a1"
[[ -e "$B/Arch" ]] && fail "users_arch: undo #$a1 left the Arch it made"
mkdir "$B/Arch"
reorg users_arch "$B" "$B/Sheets/a.dwg" "$B/Arch/a.dwg"
a2="$BATCH"
undo users_arch "$a2"
expect_state users_arch "$B" "$(printf './\n./Arch/\n./Sheets/\n./Sheets/a.dwg = 1')"

# --- The batch's folder replaced by a copy --------------------------------------------------
# A copy is another folder: the undo restores nothing there, and its preview says so first.
B="$WORK/copied"
mkdir -p "$B/D"
for i in 1 2 3; do echo "$i" >"$B/D/old $i.dwg"; done
renames copied "$B/D/old 1.dwg" A-1.dwg "$B/D/old 2.dwg" A-2.dwg "$B/D/old 3.dwg" A-3.dwg
k1="$BATCH"
cp -a "$B/D" "$B/D.copy" && rm -rf "$B/D" && mv "$B/D.copy" "$B/D"
copied="$(state "$B")"
preview copied "$k1"
restorable="$(num "$OUT" restorable)"
held="$(blocked "$OUT")"
undo copied "$k1"
[[ "$(num "$OUT" applied)" == "$restorable" ]] ||
  fail "copied: the preview said $restorable can be undone, the undo restored: $OUT"
[[ "$held" == "$(num "$OUT" skipped)" ]] ||
  fail "copied: the preview held $held rows back, the undo left: $OUT"
[[ "$restorable" == 0 ]] || fail "copied: the undo acted in a copy of the batch's folder: $OUT"
expect_named copied "$OUT"
expect_state copied "$B" "$copied"

# --- Another disk where the batch's disk was -------------------------------------------------
# Two ext4 disks that nothing tells apart (no UUID), mounted one after the other at the same
# folder, on two loop devices or one after the other on the same (so under the same device
# number), a batch rooted at the mount point of the first, and the second holding a drawing
# at the batch's new name. With the second disk there, the batch's undo acts on nothing: it
# is not that batch's disk.
other_disk_case() {  # other_disk_case NAME HOW (two_devices | one_device)
  local name="$1" how="$2" B="$WORK/$1" i loop
  mkdir -p "$B/at"
  for i in 1 2; do
    truncate -s 16M "$B/disk$i.img" && mkfs.ext4 -q -F "$B/disk$i.img" &&
      tune2fs -U clear "$B/disk$i.img" >/dev/null || { skip "$name: no ext4 image"; return; }
  done
  loop="$(losetup --find --show "$B/disk1.img")" || { skip "$name: no loop device"; return; }
  LOOPS+=("$loop")
  mount "$loop" "$B/at" || { skip "$name: mount refused"; return; }
  MOUNTS+=("$B/at")
  echo "disk 1" >"$B/at/old.dwg"
  renames "$name" "$B/at/old.dwg" new.dwg
  local d1="$BATCH" first="$OUT"
  if [[ "$d1" == 0 ]]; then
    # Nothing tells this disk from another: refused before anything was journalled.
    expect_named "$name: apply" "$first"
    return
  fi
  umount "$B/at"
  if [[ "$how" == one_device ]]; then
    losetup -d "$loop" && losetup "$loop" "$B/disk2.img" || { skip "$name: loop device busy"; return; }
  else
    loop="$(losetup --find --show "$B/disk2.img")" || { skip "$name: no loop device"; return; }
    LOOPS+=("$loop")
  fi
  mount "$loop" "$B/at" || { skip "$name: mount refused"; return; }
  # The second disk holds a drawing at the batch's new name, as the first did.
  echo "disk 2" >"$B/at/new.dwg"
  local second
  second="$(state "$B/at")"
  undo "$name" "$d1"
  [[ "$(num "$OUT" applied)" == 0 ]] || fail "$name: undo #$d1 acted on the second disk: $OUT"
  expect_named "$name" "$OUT"
  expect_state "$name" "$B/at" "$second"
  run "$name" list_batches
  [[ "$OUT" =~ \{\"id\":$d1,[^}]*\"status\":\"([a-z]+)\" && "${BASH_REMATCH[1]}" != rolledback ]] ||
    fail "$name: batch #$d1 reads rolled back while its disk is away: $OUT"
}
if can_mount; then
  other_disk_case other_disk two_devices
  other_disk_case other_disk_same_device one_device
else
  skip "other_disk: needs root"
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "undo by folder identity: all checks passed"
