#!/usr/bin/env bash
# Undo through dravolint-invoke knows a file and a folder only by what proves them, on each
# kind of disk an office uses: its own ext4, an SFTP share (sshfs), a FUSE mirror (bindfs), an
# overlay over drawings in its lower layer, a disk that keeps no birth times. Each case is one
# user's (or two users') steps between the apply and the undo, then what the undo must do.
#   undo_proof_test.sh path/to/dravolint-invoke
# Cases need root (mounts); each says why it is skipped where a tool or a mount is missing.
set -u
INVOKE="$1"
WORK="$(mktemp -d)"
MOUNTS=()
LOOPS=()
cleanup() {
  local i m
  for ((i = ${#MOUNTS[@]} - 1; i >= 0; i--)); do umount "${MOUNTS[i]}" 2>/dev/null || umount -l "${MOUNTS[i]}" 2>/dev/null; done
  for m in "${LOOPS[@]:-}"; do [[ -n "$m" ]] && losetup -d "$m" 2>/dev/null; done
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home"
export PATH="$PATH:/usr/sbin:/sbin"
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
skip() { echo "skipped: $*" >&2; }
can_mount() { [[ "$(id -u)" == 0 ]] && command -v mount >/dev/null; }

# as USER COMMAND JSON: the tool run with USER's own data folder; its answer in $OUT.
as() {
  local user="$1"
  shift
  OUT="$(XDG_DATA_HOME="$WORK/xdg-$user" "$INVOKE" "$@" 2>"$WORK/stderr")" ||
    fail "$CASE: $1 as $user failed: $(cat "$WORK/stderr")"
}
num() { [[ "$1" =~ \"$2\":(-?[0-9]+) ]] && echo "${BASH_REMATCH[1]}"; }
reasons() { grep -o '"reason":"[^"]*"' <<<"$1" | sed 's/^"reason":"//; s/"$//' | paste -sd' '; }
# r USER PATH NEW_NAME: one rename batch; its id in $BATCH.
r() {
  as "$1" apply_renames "{\"items\":[{\"old_path\":\"$2\",\"new_name\":\"$3\"}]}"
  BATCH="$(num "$OUT" batch_id)"
}
# m USER ROOT FROM TO: one reorganisation of one file; its id in $BATCH.
m() {
  as "$1" apply_reorg "{\"root\":\"$2\",\"items\":[{\"old_path\":\"$3\",\"new_path\":\"$4\"}]}"
  BATCH="$(num "$OUT" batch_id)"
}
# undo USER BATCH: the preview, then the undo; the preview's restorable count in $RESTORABLE.
undo() {
  as "$1" preview_undo "{\"id\":$2}"
  RESTORABLE="$(num "$OUT" restorable)"
  as "$1" rollback_batch "{\"id\":$2}"
}
status_of() {  # status_of USER BATCH
  as "$1" list_batches
  [[ "$OUT" =~ \{\"id\":$2,[^}]*\"status\":\"([a-z]+)\" ]] && echo "${BASH_REMATCH[1]}"
}
# expect WHAT GOT WANT
expect() { [[ "$2" == "$3" ]] || fail "$CASE: $1 is '$2', not '$3'"; }
holds() {  # holds PATH TEXT: the file at PATH holds TEXT
  [[ -f "$1" && "$(cat "$1")" == "$2" ]] || fail "$CASE: $1 does not hold '$2' (holds '$(cat "$1" 2>/dev/null)')"
}
absent() { [[ ! -e "$1" ]] || fail "$CASE: $1 is there"; }
# A CAD save: a new file written beside the drawing, then renamed over its name.
cad_save() { printf '%s' "$2" >"$1.tmp~" && mv -f "$1.tmp~" "$1"; }

# A fresh ext4 disk of its own in FOLDER (mkfs options after it); false where none can be made.
ext4_at() {
  local at="$1" image="$1.img" loop
  shift
  mkdir -p "$at"
  truncate -s 32M "$image" && mkfs.ext4 -q -F "$@" "$image" || return 1
  loop="$(losetup --find --show "$image")" || return 1
  LOOPS+=("$loop")
  mount "$loop" "$at" || return 1
  MOUNTS+=("$at")
}
# An SFTP share of SOURCE at FOLDER: sshfs talking to sftp-server through a pipe.
sftp_at() {
  local source="$1" at="$2"
  [[ -x /usr/lib/openssh/sftp-server ]] && command -v sshfs >/dev/null || return 1
  printf '#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n' >"$WORK/sftp-pipe" && chmod +x "$WORK/sftp-pipe"
  mkdir -p "$at"
  sshfs -o ssh_command="$WORK/sftp-pipe" "localhost:$source" "$at" || return 1
  MOUNTS+=("$at")
}
bindfs_at() {  # bindfs_at SOURCE FOLDER [bindfs options]
  local source="$1" at="$2"
  shift 2
  command -v bindfs >/dev/null || return 1
  mkdir -p "$at"
  bindfs "$@" "$source" "$at" || return 1
  MOUNTS+=("$at")
}

# --- Another journal's batches: a drawing born before the batch is never its file ---------
# User 1 renames plan.dwg (drawing A) A-100.dwg. User 2, with a journal of their own, renames
# A-100.dwg on and other.dwg (drawing B) to A-100.dwg. User 1's undo must not call drawing B
# plan.dwg: it was there before batch 1.
CASE=another_journal
J="$WORK/$CASE/Job"
mkdir -p "$J"
echo "drawing A" >"$J/plan.dwg"
echo "drawing B" >"$J/other.dwg"
r 1 "$J/plan.dwg" A-100.dwg
b1="$BATCH"
r 2 "$J/A-100.dwg" A-100-GA.dwg
r 2 "$J/other.dwg" A-100.dwg
undo 1 "$b1"
expect "restorable in the preview" "$RESTORABLE" 0
expect "files put back" "$(num "$OUT" applied)" 0
expect "reason" "$(reasons "$OUT")" missing
holds "$J/A-100.dwg" "drawing B"
holds "$J/A-100-GA.dwg" "drawing A"
absent "$J/plan.dwg"

# A drawing saved in CAD since the batch, in the batch's own folder on this disk, is the
# batch's drawing still.
CASE=saved_in_cad
J="$WORK/$CASE/Job"
mkdir -p "$J"
echo "drawing A" >"$J/plan.dwg"
r 1 "$J/plan.dwg" A-100.dwg
cad_save "$J/A-100.dwg" "drawing A, saved"
undo 1 "$BATCH"
expect "restorable in the preview" "$RESTORABLE" 1
expect "files put back" "$(num "$OUT" applied)" 1
holds "$J/plan.dwg" "drawing A, saved"

# An undo of a batch the journal never held answers an error that names it, not "nothing left".
CASE=unknown_batch
if OUT="$(XDG_DATA_HOME="$WORK/xdg-1" "$INVOKE" rollback_batch '{"id":4242}' 2>&1)"; then
  fail "$CASE: the undo answered success: $OUT"
else
  [[ "$OUT" == *"No batch 4242 in the journal"* ]] || fail "$CASE: the answer is '$OUT'"
fi

if ! can_mount; then
  skip "the cases on mounted disks: need root"
else
  # --- One export through two FUSE mounts is one folder --------------------------------------
  # Batch 1 renames through one mount; batches 2 and 3 through the other take its new name:
  # undo 1 must wait for batch 3.
  CASE=two_fuse_mounts
  B="$WORK/$CASE"
  mkdir -p "$B/src/Job"
  echo "drawing A" >"$B/src/Job/old-a.dwg"
  echo "drawing B" >"$B/src/Job/old-b.dwg"
  if bindfs_at "$B/src" "$B/m1" -o entry_timeout=30,attr_timeout=30 &&
    bindfs_at "$B/src" "$B/m2" -o entry_timeout=30,attr_timeout=30; then
    r 1 "$B/m1/Job/old-a.dwg" A-101.dwg
    b1="$BATCH"
    r 1 "$B/m2/Job/A-101.dwg" A-101-GA.dwg
    r 1 "$B/m2/Job/old-b.dwg" A-101.dwg
    b3="$BATCH"
    undo 1 "$b1"
    expect "files put back" "$(num "$OUT" applied)" 0
    expect "reason" "$(reasons "$OUT")" "later batch"
    expect "the batch to undo first" "$(num "$OUT" later_batch)" "$b3"
    holds "$B/src/Job/A-101.dwg" "drawing B"
    absent "$B/src/Job/old-a.dwg"
  else
    skip "$CASE: bindfs could not mount"
  fi

  # --- Another export mounted where the batch's share was: another folder ------------------
  # The office copies the job with `cp -a` (same names, sizes, times) and mounts the copy at
  # the share's mount point: nothing in the copy is the batch's, through SFTP or a FUSE mirror.
  for how in sftp bindfs; do
    CASE="other_export_$how"
    B="$WORK/$CASE"
    mkdir -p "$B/src/Job"
    echo "drawing A" >"$B/src/Job/plan.dwg"
    if "${how}_at" "$B/src" "$B/share"; then
      r 1 "$B/share/Job/plan.dwg" A-100.dwg
      cp -a "$B/src" "$B/copy"
      umount "$B/share" && unset 'MOUNTS[-1]'
      if "${how}_at" "$B/copy" "$B/share"; then
        undo 1 "$BATCH"
        expect "restorable in the preview" "$RESTORABLE" 0
        expect "files put back" "$(num "$OUT" applied)" 0
        expect "reason" "$(reasons "$OUT")" "outside folder"
        holds "$B/copy/Job/A-100.dwg" "drawing A"
        absent "$B/copy/Job/plan.dwg"
        holds "$B/src/Job/A-100.dwg" "drawing A"
      else
        skip "$CASE: the copy could not be mounted"
      fi
    else
      skip "$CASE: $how could not mount"
    fi
  done

  # --- What a share's program or the kernel keeps of a name is not what stands there -------
  # sshfs keeps what it read of a path for 20 s, bindfs with attr_timeout as long: a colleague,
  # on the server or through another mount, moves the batch's drawing on and puts another one
  # (another size) at its name. The undo and its preview, straight after, must see that one.
  for how in sftp bindfs; do
    CASE="cached_by_the_share_$how"
    B="$WORK/$CASE"
    mkdir -p "$B/src/Job"
    echo "drawing A" >"$B/src/Job/plan.dwg"
    echo "drawing B, a longer one" >"$B/src/Job/other.dwg"
    if [[ $how == sftp ]]; then
      sftp_at "$B/src" "$B/m1" && C="$B/src"
    else
      bindfs_at "$B/src" "$B/m1" -o entry_timeout=30,attr_timeout=30 &&
        bindfs_at "$B/src" "$B/m2" -o entry_timeout=30,attr_timeout=30 && C="$B/m2"
    fi
    if (($? == 0)); then
      r 1 "$B/m1/Job/plan.dwg" A-100.dwg
      stat "$B/m1/Job/A-100.dwg" >/dev/null  # what the share keeps of the name
      mv "$C/Job/A-100.dwg" "$C/Job/A-100-GA.dwg"
      mv "$C/Job/other.dwg" "$C/Job/A-100.dwg"
      undo 1 "$BATCH"
      expect "restorable in the preview" "$RESTORABLE" 0
      expect "files put back" "$(num "$OUT" applied)" 0
      holds "$B/src/Job/A-100.dwg" "drawing B, a longer one"
      absent "$B/src/Job/plan.dwg"
    else
      skip "$CASE: $how could not mount"
    fi
  done

  # --- No birth times: a folder and a drawing made anew on the old inode numbers ------------
  CASE=remade_on_old_numbers
  B="$WORK/$CASE"
  if ext4_at "$B/disk" && bindfs_at "$B/disk" "$B/share"; then
    S="$B/share"
    mkdir "$S/Job"
    echo "drawing A" >"$S/Job/plan.dwg"
    r 1 "$S/Job/plan.dwg" A-100.dwg
    before="$(stat -c %i "$S/Job") $(stat -c %i "$S/Job/A-100.dwg")"
    rm -r "$S/Job"
    mkdir "$S/Job"
    echo "a new drawing" >"$S/Job/A-100.dwg"
    if [[ "$(stat -c %i "$S/Job") $(stat -c %i "$S/Job/A-100.dwg")" != "$before" ]]; then
      skip "$CASE: the disk gave other inode numbers"
    else
      undo 1 "$BATCH"
      expect "restorable in the preview" "$RESTORABLE" 0
      expect "files put back" "$(num "$OUT" applied)" 0
      holds "$S/Job/A-100.dwg" "a new drawing"
      absent "$S/Job/plan.dwg"
    fi
  else
    skip "$CASE: no ext4 disk under bindfs"
  fi

  # --- SFTP: every name numbered afresh; undo straight after each kind of batch ---------------
  CASE=sftp
  B="$WORK/$CASE"
  mkdir -p "$B/src/Job"
  if sftp_at "$B/src" "$B/share"; then
    S="$B/share"
    echo "drawing A" >"$S/Job/plan.dwg"
    echo "drawing C" >"$S/Job/sheet.dwg"
    r 1 "$S/Job/plan.dwg" A-100.dwg
    undo 1 "$BATCH"
    expect "restorable after a rename" "$RESTORABLE" 1
    expect "put back after a rename" "$(num "$OUT" applied)" 1
    holds "$S/Job/plan.dwg" "drawing A"
    m 1 "$S" "$S/Job/sheet.dwg" "$S/Sheets/S-1.dwg"
    expect "moved" "$(num "$OUT" applied)" 1
    undo 1 "$BATCH"
    expect "put back after a reorganisation" "$(num "$OUT" applied)" 1
    holds "$S/Job/sheet.dwg" "drawing C"
    absent "$S/Sheets"
    # The kernel drops what it knew of the share: FUSE numbers every name afresh.
    r 1 "$S/Job/plan.dwg" A-100.dwg
    sync
    echo 2 >/proc/sys/vm/drop_caches
    undo 1 "$BATCH"
    expect "put back after the cache was dropped" "$(num "$OUT" applied)" 1
    holds "$S/Job/plan.dwg" "drawing A"
    # Mounted again: the same source is the same share.
    r 1 "$S/Job/plan.dwg" A-100.dwg
    umount "$S" && sshfs -o ssh_command="$WORK/sftp-pipe" "localhost:$B/src" "$S" ||
      fail "$CASE: the share could not be mounted again"
    undo 1 "$BATCH"
    expect "put back after a remount" "$(num "$OUT" applied)" 1
    holds "$S/Job/plan.dwg" "drawing A"
    # No birth times: a drawing saved since cannot be told from another; the undo says so.
    r 1 "$S/Job/plan.dwg" A-100.dwg
    cad_save "$S/Job/A-100.dwg" "drawing A, saved"
    undo 1 "$BATCH"
    expect "put back after a save" "$(num "$OUT" applied)" 0
    expect "reason after a save" "$(reasons "$OUT")" unproven
    holds "$S/Job/A-100.dwg" "drawing A, saved"
  else
    skip "$CASE: sshfs or sftp-server missing, or the mount refused"
  fi

  # --- overlayfs: drawings of the lower layer are copied up by the rename -------------------
  CASE=overlay
  B="$WORK/$CASE"
  mkdir -p "$B/lower/Job" "$B/upper" "$B/work" "$B/merged"
  echo "drawing A" >"$B/lower/Job/plan.dwg"
  if mount -t overlay overlay -o "lowerdir=$B/lower,upperdir=$B/upper,workdir=$B/work" "$B/merged"; then
    MOUNTS+=("$B/merged")
    r 1 "$B/merged/Job/plan.dwg" A-100.dwg
    undo 1 "$BATCH"
    expect "restorable in the preview" "$RESTORABLE" 1
    expect "files put back" "$(num "$OUT" applied)" 1
    holds "$B/merged/Job/plan.dwg" "drawing A"
    # A drawing saved since: the overlay keeps no folder generation nor a birth that proves
    # it, and the refusal says what the disk cannot tell, not that the file is another.
    r 1 "$B/merged/Job/plan.dwg" A-100.dwg
    cad_save "$B/merged/Job/A-100.dwg" "drawing A, saved"
    undo 1 "$BATCH"
    expect "put back after a save" "$(num "$OUT" applied)" 0
    [[ "$OUT" == *"cannot tell whether its folder is still the one this batch changed, nor whether the file is the one the batch put there"* ]] ||
      fail "$CASE: the refusal after a save reads: $OUT"
    holds "$B/merged/Job/A-100.dwg" "drawing A, saved"
  else
    skip "$CASE: overlay mount refused"
  fi

  # --- No birth times, whole-second times: a file on another inode number is another file ---
  # On an ext4 disk with small inodes (no birth times, times to the second) a rename keeps the
  # inode number: another drawing of the same size and time, at the new name or back at the
  # old one, is not the batch's (an export in the same second, a time copied with touch -r).
  for how in same_second touch_r already_back; do
    CASE="numbers_kept_$how"
    B="$WORK/$CASE"
    mkdir -p "$B/elsewhere"
    if ext4_at "$B/disk" -I 128 2>/dev/null; then
      D="$B/disk"
      mkdir "$D/Job"
      echo "drawing A" >"$D/Job/plan.dwg"
      echo "drawing B" >"$D/Job/other.dwg"
      touch -d "2026-01-05 10:00:00" "$D/Job/plan.dwg" "$D/Job/other.dwg"
      r 1 "$D/Job/plan.dwg" A-100.dwg
      b1="$BATCH"
      case "$how" in
        same_second)  # another journal moves the batch's file on and drawing B onto its name
          r 2 "$D/Job/A-100.dwg" A-100-GA.dwg
          r 2 "$D/Job/other.dwg" A-100.dwg
          ;;
        touch_r)  # the batch's file taken away; drawing B given its time and its name
          mv "$D/Job/A-100.dwg" "$B/elsewhere/"
          touch -r "$B/elsewhere/A-100.dwg" "$D/Job/other.dwg"
          mv "$D/Job/other.dwg" "$D/Job/A-100.dwg"
          ;;
        already_back)  # the batch's file taken away; drawing B under its old name
          mv "$D/Job/A-100.dwg" "$B/elsewhere/"
          mv "$D/Job/other.dwg" "$D/Job/plan.dwg"
          ;;
      esac
      undo 1 "$b1"
      expect "restorable in the preview" "$RESTORABLE" 0
      expect "files put back" "$(num "$OUT" applied)" 0
      [[ "$(status_of 1 "$b1")" != rolledback ]] || fail "$CASE: the batch reads rolled back"
      if [[ $how == already_back ]]; then
        expect "reason" "$(reasons "$OUT")" missing
        holds "$D/Job/plan.dwg" "drawing B"
      else
        expect "reason" "$(reasons "$OUT")" unproven
        holds "$D/Job/A-100.dwg" "drawing B"
        absent "$D/Job/plan.dwg"
      fi
    else
      skip "$CASE: no ext4 disk without birth times"
    fi
  done

  # --- No birth times: a colleague's new file on the freed inode is not "already back" -------
  CASE=colleague_on_freed_inode
  B="$WORK/$CASE"
  mkdir -p "$B/elsewhere"
  if ext4_at "$B/disk" -I 128; then
    D="$B/disk"
    mkdir "$D/Job"
    echo "drawing A" >"$D/Job/plan.dwg"
    r 1 "$D/Job/plan.dwg" A-100.dwg
    inode="$(stat -c %i "$D/Job/A-100.dwg")"
    mv "$D/Job/A-100.dwg" "$B/elsewhere/"
    echo "colleague's drawing" >"$D/Job/plan.dwg"
    if [[ "$(stat -c %i "$D/Job/plan.dwg")" != "$inode" ]]; then
      skip "$CASE: the disk gave another inode number"
    else
      undo 1 "$BATCH"
      expect "files put back" "$(num "$OUT" applied)" 0
      expect "reason" "$(reasons "$OUT")" missing
      [[ "$(status_of 1 "$BATCH")" != rolledback ]] || fail "$CASE: the batch reads rolled back"
      holds "$D/Job/plan.dwg" "colleague's drawing"
    fi
  else
    skip "$CASE: no ext4 disk without birth times"
  fi

  # --- tmpfs: another file of the same size and time, born since, at the batch's new name ----
  # tmpfs keeps births but no folder generation; it never gives a number out twice while
  # mounted, so the folder is the batch's own and only the file is in doubt: the refusal says
  # the file is not provably the same, never that its folder is outside.
  CASE=tmpfs_born_since
  B="$WORK/$CASE"
  mkdir -p "$B/mem"
  if mount -t tmpfs tmpfs "$B/mem"; then
    MOUNTS+=("$B/mem")
    D="$B/mem"
    mkdir "$D/Job"
    echo "drawing A" >"$D/Job/plan.dwg"
    r 1 "$D/Job/plan.dwg" A-100.dwg
    touch -r "$D/Job/A-100.dwg" "$B/time"
    rm "$D/Job/A-100.dwg"
    echo "drawing B" >"$D/Job/A-100.dwg"
    touch -r "$B/time" "$D/Job/A-100.dwg"
    undo 1 "$BATCH"
    expect "restorable in the preview" "$RESTORABLE" 0
    expect "files put back" "$(num "$OUT" applied)" 0
    expect "reason" "$(reasons "$OUT")" unproven
    holds "$D/Job/A-100.dwg" "drawing B"
    absent "$D/Job/plan.dwg"
  else
    skip "$CASE: tmpfs mount refused"
  fi
fi

if ((failures > 0)); then
  echo "$failures failure(s)" >&2
  exit 1
fi
echo "undo by proof: all checks passed"
