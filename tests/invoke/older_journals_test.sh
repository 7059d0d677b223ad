#!/usr/bin/env bash
# Journals written by the program's own earlier releases, undone by this one. The earlier
# dravolint-invoke programs are built from this repository's own history (only that target,
# once: kept in the build folder beside this build), then each case runs the user's steps with the earlier program and this one on
# one journal, and this one undoes what stands, newest first: every batch is undone, each
# undo restores what its preview said, every row left names its reason, and the tree is
# given back as it was.
#   older_journals_test.sh SOURCE_DIR BUILD_DIR path/to/dravolint-invoke
# The history must be there: a clone without it (shallow, or an exported tree) fails here,
# saying so, rather than pass untested.
set -u
SOURCE="$1"
BUILD="$2"
INVOKE="$3"
# The earlier releases whose journals this build must carry over: one from before rows knew
# their folders' identities, one from before a batch kept the folders it made.
OLDER=(8bdf782 6ea42c9)
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# --- The earlier programs -------------------------------------------------------------------
# The programs are built one after the other in one tree, BUILD/older-builds/tree, oldest
# first: the next commit's files are written over it where they differ, so the build after
# the first recompiles only what changed between the two. Each program is kept as
# BUILD/older-builds/COMMIT/dravolint-invoke.
TREE="$BUILD/older-builds/tree"
built_at=""  # the commit the tree holds now
missing_history() {
  echo "FAIL: commit $1 is not in the repository at $SOURCE: this test builds the earlier" \
    "releases from the history (clone the whole history, not a shallow copy)" >&2
  exit 1
}
# build_older COMMIT: that commit's dravolint-invoke. Exits the test on any failure (the
# history missing above all).
build_older() {
  local commit="$1"
  local program="$BUILD/older-builds/$commit/dravolint-invoke"
  [[ -x "$program" ]] && return
  git -C "$SOURCE" cat-file -e "$commit^{commit}" 2>/dev/null || missing_history "$commit"
  if [[ -z "$built_at" && -f "$TREE/commit" ]]; then built_at="$(cat "$TREE/commit")"; fi
  if [[ -n "$built_at" ]] && git -C "$SOURCE" cat-file -e "$built_at^{commit}" 2>/dev/null; then
    # Only the files that differ are written (and those gone removed): the others keep their
    # times, and the build their objects.
    local changed=() gone=()
    mapfile -t changed < <(git -C "$SOURCE" diff --no-renames --name-only --diff-filter=d \
      "$built_at" "$commit")
    mapfile -t gone < <(git -C "$SOURCE" diff --no-renames --name-only --diff-filter=D \
      "$built_at" "$commit")
    local f
    for f in "${gone[@]}"; do rm -f "$TREE/src/$f"; done
    if ((${#changed[@]} > 0)); then
      git -C "$SOURCE" archive "$commit" -- "${changed[@]}" | tar -x -C "$TREE/src" || {
        echo "FAIL: cannot export $commit from $SOURCE" >&2
        exit 1
      }
    fi
  else
    rm -rf "$TREE"
    mkdir -p "$TREE/src"
    git -C "$SOURCE" archive "$commit" | tar -x -C "$TREE/src" || {
      echo "FAIL: cannot export $commit from $SOURCE" >&2
      exit 1
    }
  fi
  echo "$commit" >"$TREE/commit"
  built_at="$commit"
  local options=(-DDRAVOLINT_TESTS=OFF -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=ON)
  [[ -f "$TREE/build/build.ninja" ]] || options+=(-G Ninja)
  # As scripts/build.sh: the compiler cache where one is installed.
  if command -v ccache >/dev/null 2>&1; then
    options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  echo "building dravolint-invoke of $commit in $TREE" >&2
  if ! cmake -S "$TREE/src" -B "$TREE/build" "${options[@]}" >"$TREE/configure.log" 2>&1 ||
    ! ninja -C "$TREE/build" -j "$(nproc 2>/dev/null || echo 2)" dravolint-invoke \
      >"$TREE/build.log" 2>&1; then
    echo "FAIL: building dravolint-invoke of $commit failed:" >&2
    tail -n 30 "$TREE/configure.log" "$TREE/build.log" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$program")"
  cp "$TREE/build/dravolint-invoke" "$program.part" && mv "$program.part" "$program"
}

declare -A PROGRAM
mkdir -p "$BUILD/older-builds"
# One build of the earlier programs at a time, however many runs of this test share the folder.
exec 9>"$BUILD/older-builds/.lock"
flock 9
for commit in "${OLDER[@]}"; do
  build_older "$commit"
  PROGRAM[$commit]="$BUILD/older-builds/$commit/dravolint-invoke"
done
flock -u 9
[[ -x "$INVOKE" ]] || {
  echo "FAIL: $INVOKE is not built" >&2
  exit 1
}
PROGRAM[this]="$INVOKE"

# --- The tool's answers -----------------------------------------------------------------------
# run CASE WHICH COMMAND ARGS: the answer of program WHICH (a commit, or "this") in $OUT.
run() {
  local name="$1" which="$2"
  shift 2
  OUT="$("${PROGRAM[$which]}" "$@" 2>"$WORK/stderr")" ||
    fail "$name: $1 by $which failed: $(cat "$WORK/stderr")"
}
num() {  # num JSON KEY: the first number under KEY ("" when none)
  [[ "$1" =~ \"$2\":(-?[0-9]+) ]] && echo "${BASH_REMATCH[1]}"
}
reasons() {  # reasons JSON: the reasons of the rows left, one space between
  grep -o '"reason":"[^"]*"' <<<"$1" | sed 's/^"reason":"//; s/"$//' | paste -sd' '
}
json_text() { printf '"%s"' "$1"; }
renames() {  # renames CASE WHICH FROM NEW_NAME [...]: one batch; its id in $BATCH
  local name="$1" which="$2" items=""
  shift 2
  while (($# >= 2)); do
    items+="{\"old_path\":$(json_text "$1"),\"new_name\":$(json_text "$2")},"
    shift 2
  done
  run "$name" "$which" apply_renames "{\"items\":[${items%,}]}"
  BATCH="$(num "$OUT" batch_id)"
}
reorg() {  # reorg CASE WHICH ROOT FROM TO [...]: one reorganisation; its id in $BATCH
  local name="$1" which="$2" root="$3" items=""
  shift 3
  while (($# >= 2)); do
    items+="{\"old_path\":$(json_text "$1"),\"new_path\":$(json_text "$2")},"
    shift 2
  done
  run "$name" "$which" apply_reorg "{\"root\":$(json_text "$root"),\"items\":[${items%,}]}"
  BATCH="$(num "$OUT" batch_id)"
}
# undo_whole CASE ID COUNT: this build's preview and undo of batch ID both restore COUNT
# rows and leave none.
undo_whole() {
  local name="$1" id="$2" want="$3"
  run "$name" this preview_undo "{\"id\":$id}"
  local said
  said="$(num "$OUT" restorable)"
  run "$name" this rollback_batch "{\"id\":$id}"
  [[ "$(num "$OUT" applied)" == "$want" && "$(num "$OUT" skipped)" == 0 ]] ||
    fail "$name: undo #$id restored $(num "$OUT" applied) of $want, left [$(reasons "$OUT")]: $OUT"
  [[ "$said" == "$(num "$OUT" applied)" ]] ||
    fail "$name: the preview of #$id said $said can be undone, the undo restored $(num "$OUT" applied)"
}
state() {  # every folder and file below a folder, with each file's bytes
  (cd "$1" && find . -print | LC_ALL=C sort | while IFS= read -r p; do
    if [[ -f "$p" ]]; then echo "$p = $(cat "$p")"; else echo "$p/"; fi
  done)
}
expect_state() {  # expect_state CASE FOLDER WANT
  local got
  got="$(state "$2")"
  [[ "$got" == "$3" ]] || fail "$1: the tree is not given back:
$(diff <(echo "$3") <(echo "$got"))"
}

# --- Cases ----------------------------------------------------------------------------------
# Renames in Sheets by the earlier program, then a reorganisation (by the earlier program or
# by this one) that moves both sheets to Out and so removes Sheets; this build undoes the
# reorganisation, which makes Sheets again, then the renames in the Sheets it made.
renamed_then_emptied() {  # renamed_then_emptied CASE RENAMER REORGANISER
  local name="$1" renamer="$2" reorganiser="$3"
  local P="$WORK/$name/Project"
  export XDG_DATA_HOME="$WORK/$name/xdg" HOME="$WORK/$name/home"
  mkdir -p "$P/Sheets" "$P/Keep"
  echo A >"$P/Sheets/A-100.dwg"
  echo B >"$P/Sheets/A-101.dwg"
  local before
  before="$(state "$P")"
  renames "$name" "$renamer" "$P/Sheets/A-100.dwg" "plan 0.DWG" "$P/Sheets/A-101.dwg" "plan 1.DWG"
  local renamed="$BATCH"
  reorg "$name" "$reorganiser" "$P" "$P/Sheets/plan 0.DWG" "$P/Out/plan 0.DWG" \
    "$P/Sheets/plan 1.DWG" "$P/Out/plan 1.DWG"
  local moved="$BATCH"
  [[ ! -e "$P/Sheets" && "$(num "$OUT" applied)" == 2 ]] ||
    fail "$name: the reorganisation did not empty and remove Sheets: $OUT"
  undo_whole "$name" "$moved" 2
  undo_whole "$name" "$renamed" 2
  # An earlier program that never kept the folders it made leaves Out to its undo, empty.
  [[ "$reorganiser" == this ]] || rmdir "$P/Out" 2>/dev/null
  expect_state "$name" "$P" "$before"
}

# Batches of the earlier program and of this one on one folder, in turn, undone newest first
# by this build: a rename by the earlier program, a rename of the renamed file by this one and
# another file given the name it gave up, a reorganisation by the earlier program into a
# folder it makes.
taken_turns() {  # taken_turns CASE OLDER
  local name="$1" older="$2"
  local P="$WORK/$name/Project"
  export XDG_DATA_HOME="$WORK/$name/xdg" HOME="$WORK/$name/home"
  mkdir -p "$P/Sheets"
  echo A >"$P/Sheets/old-a.dwg"
  echo B >"$P/Sheets/old-b.dwg"
  local before
  before="$(state "$P")"
  renames "$name" "$older" "$P/Sheets/old-a.dwg" A-101.dwg
  local first="$BATCH"
  renames "$name" this "$P/Sheets/A-101.dwg" A-101-GA.dwg
  local second="$BATCH"
  renames "$name" this "$P/Sheets/old-b.dwg" A-101.dwg
  local third="$BATCH"
  reorg "$name" "$older" "$P" "$P/Sheets/A-101.dwg" "$P/Issued/2024/A-101.dwg"
  local fourth="$BATCH"
  undo_whole "$name" "$fourth" 1
  undo_whole "$name" "$third" 1
  undo_whole "$name" "$second" 1
  undo_whole "$name" "$first" 1
  # The earlier program never kept the folders it made: its undo leaves them, empty.
  rmdir "$P/Issued/2024" "$P/Issued" 2>/dev/null
  expect_state "$name" "$P" "$before"
}

started=$SECONDS
for commit in "${OLDER[@]}"; do
  renamed_then_emptied "renames-$commit-reorg-$commit" "$commit" "$commit"
  renamed_then_emptied "renames-$commit-reorg-this" "$commit" this
  taken_turns "turns-$commit" "$commit"
done
renamed_then_emptied "renames-this-reorg-this" this this
echo "older journals: cases took $((SECONDS - started)) s" >&2

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "older journals: all checks passed"
