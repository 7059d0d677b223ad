#!/usr/bin/env bash
# Journals written by the program's own earlier releases, undone by this one. The earlier
# dravolint-invoke programs are built from this repository's own history (build_older.sh:
# only that target, once, kept in the build folder beside this build), then each case runs
# the user's steps with the earlier program and this one on one journal, and this one undoes
# what stands, newest first: every batch is undone, each undo restores what its preview
# said, every row left names its reason, and the tree is given back as it was.
#   older_journals_test.sh SOURCE_DIR BUILD_DIR path/to/dravolint-invoke
#   older_journals_test.sh SOURCE_DIR BUILD_DIR --build   (only builds the earlier programs)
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
# build_older.sh makes each once per build folder (test.sh starts it early, beside its own
# build); here it finds them made, waits for a build under way, or builds them itself.
bash "$(dirname "$0")/build_older.sh" "$SOURCE" "$BUILD" "${OLDER[@]}" || exit 1
[[ "$INVOKE" == --build ]] && exit 0
declare -A PROGRAM
for commit in "${OLDER[@]}"; do
  PROGRAM[$commit]="$BUILD/older-builds/$commit/dravolint-invoke"
done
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

# An earlier program's journal in a data folder that cannot be written (its disk mounted
# read-only): this build cannot bring it up to date, so it reads none of it, saying why in
# words about the folder, never that the batch is missing or what SQLite lacks; once the
# folder can be written again, the batch is undone whole. A journal of this build's own is
# read where it stands, and only its undo is refused.
read_only_data_folder() {  # read_only_data_folder CASE WHICH
  local name="$1" which="$2"
  local P="$WORK/$name/Project" data="$WORK/$name/xdg" seen="$WORK/$name/xdg-read-only"
  if [[ "$(id -u)" != 0 ]]; then
    echo "$name: skipped, mounting the data folder read-only needs root" >&2
    return
  fi
  export XDG_DATA_HOME="$data" HOME="$WORK/$name/home"
  mkdir -p "$P" "$seen"
  echo A >"$P/plan.dwg"
  renames "$name" "$which" "$P/plan.dwg" A-100.dwg
  local batch="$BATCH"
  mount --bind -o ro "$data" "$seen" || { fail "$name: mounting the data folder read-only"; return; }
  local command answer
  for command in list_batches preview_undo rollback_batch; do
    answer="$(XDG_DATA_HOME="$seen" "${PROGRAM[this]}" "$command" "{\"id\":$batch}" 2>&1)"
    if [[ "$which" == this && "$command" != rollback_batch ]]; then
      [[ "$answer" == *"\"id\":$batch,"* || "$answer" == *"\"restorable\":1"* ]] ||
        fail "$name: $command of a journal read where it stands: $answer"
      continue
    fi
    [[ "$answer" == *"Dravolint's data folder ($seen/app.dravolint.desktop) can't be written"* ]] ||
      fail "$name: $command in a read-only data folder: $answer"
  done
  umount "$seen"
  [[ -f "$P/A-100.dwg" ]] || fail "$name: the refused undo moved the drawing"
  undo_whole "$name" "$batch" 1
  [[ "$(cat "$P/plan.dwg" 2>/dev/null)" == A ]] || fail "$name: plan.dwg is not back"
}

started=$SECONDS
for commit in "${OLDER[@]}"; do
  renamed_then_emptied "renames-$commit-reorg-$commit" "$commit" "$commit"
  renamed_then_emptied "renames-$commit-reorg-this" "$commit" this
  taken_turns "turns-$commit" "$commit"
  read_only_data_folder "read-only-$commit" "$commit"
done
read_only_data_folder "read-only-this" this
renamed_then_emptied "renames-this-reorg-this" this this
echo "older journals: cases took $((SECONDS - started)) s" >&2

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "older journals: all checks passed"
