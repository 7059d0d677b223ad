#!/usr/bin/env bash
# The unit tests' own ext4 in memory (scripts/tests_tmp.sh): its tmpfs takes no more than a
# quarter of the machine's memory; the tests' TMPDIR is on that ext4 and open to the tests
# that drop root; taking it away leaves nothing mounted, even with a file still held open
# there and a disk a test mounted inside it; a run without root keeps TMPDIR as it was.
#   tests_tmp_test.sh SOURCE_DIR
set -u
SOURCE="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
failures_seen=0
fail() { echo "FAIL: $*" >&2; failures_seen=$((failures_seen + 1)); }

if [[ "$(id -u)" != 0 ]] || ! command -v mkfs.ext4 >/dev/null; then
  echo "skipped: the tests' own ext4 needs root and mkfs.ext4" >&2
  exit 0
fi

# In a shell of its own, as test.sh sources it; prints the lines to check.
(
  set -euo pipefail
  source "$SOURCE/scripts/tests_tmp.sh"
  unset DRAVOLINT_TESTS_TMP_SIZE
  tests_tmp_mount >/dev/null
  [[ -n "$tests_tmp_dir" ]] || { echo "no-mount"; exit 0; }
  echo "base $tests_tmp_base"
  echo "memory-kib $(awk -v at="$tests_tmp_base/memory" '$2 == at { print $4 }' /proc/mounts |
    sed -n 's/.*size=\([0-9]*\)k.*/\1/p')"
  echo "type $(with_tests_tmp sh -c 'stat -f -c %T "$TMPDIR"')"
  echo "nobody $(setpriv --reuid=65534 --regid=65534 --clear-groups \
    sh -c 'mkdir "$1/by-nobody" && echo reached' sh "$tests_tmp_dir" 2>&1)"
  # What a test stopped halfway leaves: a disk it mounted there, and a file still open.
  truncate -s 16m "$tests_tmp_dir/disk.img"
  mkfs.ext4 -q -F "$tests_tmp_dir/disk.img"
  mkdir "$tests_tmp_dir/disk"
  mount -o loop "$tests_tmp_dir/disk.img" "$tests_tmp_dir/disk"
  exec 7>"$tests_tmp_dir/disk/held"
  tests_tmp_unmount
  exec 7>&-
  echo "after [$tests_tmp_dir]"
) >"$WORK/root.out" 2>&1

base=$(sed -n 's/^base //p' "$WORK/root.out")
if [[ -z "$base" ]]; then
  fail "the ext4 was not mounted: $(cat "$WORK/root.out")"
else
  memory_kib=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
  held=$(sed -n 's/^memory-kib //p' "$WORK/root.out")
  [[ -n "$held" ]] && ((held <= memory_kib / 4)) ||
    fail "the tmpfs may hold ${held:-?} KiB of the machine's $memory_kib KiB"
  grep -qx 'type ext2/ext3' "$WORK/root.out" || fail "TMPDIR is not on ext4: $(cat "$WORK/root.out")"
  grep -qx 'nobody reached' "$WORK/root.out" || fail "nobody cannot reach TMPDIR: $(cat "$WORK/root.out")"
  grep -qx 'after \[\]' "$WORK/root.out" || fail "taking it away did not finish: $(cat "$WORK/root.out")"
  ! grep -qF "$base" /proc/mounts || fail "left mounted: $(grep -F "$base" /proc/mounts)"
  [[ ! -e "$base" ]] || fail "left its folder $base"
fi

# Without root: no mount, a line that says so, and TMPDIR as it was. The script is read from a
# copy the other user can reach: a checkout may stand in a folder only its owner may enter.
chmod 0755 "$WORK"
mkdir "$WORK/scripts" && cp "$SOURCE/scripts/tests_tmp.sh" "$WORK/scripts/" &&
  chmod 0644 "$WORK/scripts/tests_tmp.sh"
out=$(cd "$WORK" && TMPDIR="$WORK" setpriv --reuid=65534 --regid=65534 --clear-groups \
  bash -c 'set -euo pipefail; source "$1/scripts/tests_tmp.sh"; tests_tmp_mount
           with_tests_tmp sh -c "echo TMPDIR=\$TMPDIR"' sh "$WORK" 2>&1)
[[ "$out" == *"needs root"*"TMPDIR=$WORK" ]] || fail "without root: $out"

((failures_seen == 0)) || exit 1
echo "the tests' own ext4: all checks passed"
