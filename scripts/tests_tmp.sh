# The unit tests' temporary folders, which test.sh sources: an ext4 of their own, its image kept in
# memory. The journal's tests sync thousands of times, and on the disk the builds write to
# each sync waited behind the builds' own writes: a quarter of the journal's tests took 45 s
# alone and 7 minutes beside a writer. On an ext4 of their own the syncs flush that ext4 alone,
# and its image in memory takes them at once; the tests still meet ext4, as before.
#
# tests_tmp_mount makes it, and with_tests_tmp runs a command with TMPDIR there. Only the unit
# tests' lanes use it: the browsers' suites show their fixtures' paths, and keep them as short
# as /tmp makes them. Mounting needs root; where it cannot be made, the run says so and the
# tests use TMPDIR as it was. tests_tmp_unmount takes it away again.
tests_tmp_base=""
tests_tmp_dir=""

with_tests_tmp() {
  if [ -n "$tests_tmp_dir" ]; then
    TMPDIR=$tests_tmp_dir "$@"
  else
    "$@"
  fi
}

# Its size: a quarter of the machine's memory, and 4 GiB at most (DRAVOLINT_TESTS_TMP_SIZE, in
# mount's words, to choose). Memory a tmpfs holds is given back only to swap, which a test
# machine may well lack, and the unit tests hold some 150 MB there at their peak, run one at
# a time (most of it the ext4's own journal): a cap as large as the memory the builds and the
# browsers need beside it would let one test that writes without end stop the whole
# machine, rather than fail on a full disk of its own.
tests_tmp_size() {
  local kib
  kib=$(awk '/^MemTotal:/ { print int($2 / 4) }' /proc/meminfo 2>/dev/null)
  [ -n "$kib" ] && [ "$kib" -gt 0 ] || kib=$((1024 * 1024))
  ((kib <= 4 * 1024 * 1024)) || kib=$((4 * 1024 * 1024))
  echo "${kib}k"
}

tests_tmp_mount() {
  local size=${DRAVOLINT_TESTS_TMP_SIZE:-$(tests_tmp_size)} base
  if [ "$(id -u)" -ne 0 ]; then
    echo "the unit tests' temporary folders stay in ${TMPDIR:-/tmp}: mounting their own ext4 needs root"
    return 0
  fi
  base=$(mktemp -d)
  # Open to all: the tests that drop root to nobody reach their folders through it.
  chmod 0755 "$base"
  mkdir "$base/memory" "$base/ext4"
  # discard: a file the tests delete gives its memory back.
  if mount -t tmpfs -o "size=$size,mode=0700" dravolint-tests "$base/memory" &&
    truncate -s "$size" "$base/memory/ext4.img" &&
    mkfs.ext4 -q -F "$base/memory/ext4.img" &&
    mount -o loop,discard "$base/memory/ext4.img" "$base/ext4" &&
    chmod 1777 "$base/ext4"; then
    tests_tmp_base=$base
    tests_tmp_dir="$base/ext4"
    echo "the unit tests' temporary folders are on an ext4 of their own in memory ($tests_tmp_dir)"
  else
    umount "$base/ext4" 2>/dev/null || true
    umount "$base/memory" 2>/dev/null || true
    rm -rf "$base"
    echo "the unit tests' temporary folders stay in ${TMPDIR:-/tmp}: their own ext4 could not be mounted"
  fi
}

# A folder still in use (a process the run could not end) is let go lazily: the kernel frees it
# when the last user leaves.
tests_tmp_unmount() {
  [ -n "$tests_tmp_base" ] || return 0
  umount "$tests_tmp_base/ext4" 2>/dev/null || umount -l "$tests_tmp_base/ext4" 2>/dev/null || true
  umount "$tests_tmp_base/memory" 2>/dev/null || umount -l "$tests_tmp_base/memory" 2>/dev/null || true
  rmdir "$tests_tmp_base/ext4" "$tests_tmp_base/memory" "$tests_tmp_base" 2>/dev/null || true
  tests_tmp_base=""
  tests_tmp_dir=""
}
