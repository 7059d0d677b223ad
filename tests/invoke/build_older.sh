#!/usr/bin/env bash
# The dravolint-invoke programs of the program's own earlier releases, built from this
# repository's history for the older-journals test: BUILD/older-builds/COMMIT/dravolint-invoke.
# A program already there is kept, so the test builds each once per build folder; test.sh
# starts this early, beside its own build, and the test then finds the programs made.
#   build_older.sh SOURCE_DIR BUILD_DIR COMMIT...
# The history must be there: a clone without it (shallow, or an exported tree) fails here,
# saying so, rather than pass untested.
set -u
SOURCE="$1"
BUILD="$2"
shift 2

# The programs are built one after the other in one tree, BUILD/older-builds/tree, oldest
# first: the next commit's files are written over it where they differ, so the build after
# the first recompiles only what changed between the two.
TREE="$BUILD/older-builds/tree"
built_at=""  # the commit the tree holds now
missing_history() {
  echo "FAIL: commit $1 is not in the repository at $SOURCE: this test builds the earlier" \
    "releases from the history (clone the whole history, not a shallow copy)" >&2
  exit 1
}
# build_older COMMIT: that commit's dravolint-invoke. Exits on any failure (the history
# missing above all).
build_older() {
  local commit="$1"
  local program="$BUILD/older-builds/$commit/dravolint-invoke"
  [[ -x "$program" ]] && return
  git -C "$SOURCE" cat-file -e "$commit^{commit}" 2>/dev/null || missing_history "$commit"
  if [[ -z "$built_at" && -f "$TREE/commit" ]]; then built_at="$(cat "$TREE/commit")"; fi
  if [[ -n "$built_at" ]] && git -C "$SOURCE" cat-file -e "$built_at^{commit}" 2>/dev/null; then
    # Only the files that differ are written (and those gone removed): the others keep their
    # times, and the build their objects. Those written take the time of writing (tar -m),
    # not the commit's: a commit's time is older than the objects built from the last one,
    # and the build would keep those.
    local changed=() gone=()
    mapfile -t changed < <(git -C "$SOURCE" diff --no-renames --name-only --diff-filter=d \
      "$built_at" "$commit")
    mapfile -t gone < <(git -C "$SOURCE" diff --no-renames --name-only --diff-filter=D \
      "$built_at" "$commit")
    local f
    for f in "${gone[@]}"; do rm -f "$TREE/src/$f"; done
    if ((${#changed[@]} > 0)); then
      git -C "$SOURCE" archive "$commit" -- "${changed[@]}" | tar -x -m -C "$TREE/src" || {
        echo "FAIL: cannot export $commit from $SOURCE" >&2
        exit 1
      }
    fi
  else
    rm -rf "$TREE"
    mkdir -p "$TREE/src"
    git -C "$SOURCE" archive "$commit" | tar -x -m -C "$TREE/src" || {
      echo "FAIL: cannot export $commit from $SOURCE" >&2
      exit 1
    }
  fi
  echo "$commit" >"$TREE/commit"
  built_at="$commit"
  # The test runs each program a few dozen times on folders of two files: no optimisation
  # and no debug information, which halves what the compiler does, and only the one target.
  # A unity build (the files that clash in a batch compiled alone, from this checkout's list)
  # leaves the compiler much less to do.
  local options=(-DDRAVOLINT_TESTS=OFF -DDRAVOLINT_DESKTOP=OFF -DDRAVOLINT_TOOLS=ON
    -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g0" "-DCMAKE_C_FLAGS_DEBUG=-O0 -g0"
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8
    "-DCMAKE_PROJECT_INCLUDE=$(cd "$(dirname "$0")" && pwd)/older_unity.cmake")
  # lld, where it is installed (test.sh installs it), links in a fraction of the default's time.
  command -v ld.lld >/dev/null 2>&1 && options+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld)
  [[ -f "$TREE/build/build.ninja" ]] || options+=(-G Ninja)
  # As scripts/build.sh: the compiler cache where one is installed.
  if command -v ccache >/dev/null 2>&1; then
    options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  echo "building dravolint-invoke of $commit in $TREE" >&2
  if ! cmake -S "$TREE/src" -B "$TREE/build" "${options[@]}" >"$TREE/configure.log" 2>&1 ||
    ! ninja -C "$TREE/build" -j "${DRAVOLINT_OLDER_JOBS:-$(nproc 2>/dev/null || echo 2)}" \
      dravolint-invoke >"$TREE/build.log" 2>&1; then
    echo "FAIL: building dravolint-invoke of $commit failed:" >&2
    tail -n 30 "$TREE/configure.log" "$TREE/build.log" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$program")"
  cp "$TREE/build/dravolint-invoke" "$program.part" && mv "$program.part" "$program"
}

mkdir -p "$BUILD/older-builds"
# One build of the earlier programs at a time, however many runs share the folder: a test
# started while test.sh's early build still runs waits here for its programs.
exec 9>"$BUILD/older-builds/.lock"
flock 9
for commit in "$@"; do
  build_older "$commit"
done
