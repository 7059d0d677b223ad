#!/usr/bin/env bash
# How often undo puts a drawing back on each kind of disk an office uses, through the tool as
# the page runs it: TRIES times a rename batch of one drawing undone straight away, and TRIES
# times a rename batch, a save in CAD (a new file written, then renamed over the name), then
# its undo. Prints one table: plain undos put back / refused, then saved drawings put back /
# refused with the reasons given. Needs root (mounts); a disk that cannot be mounted here is
# left out with the reason.
#   bench/undo_shares.sh path/to/dravolint-invoke [TRIES]
# An SMB share opened through the desktop (GVFS: gvfsd, gvfsd-fuse, `gio mount smb://…`) is
# measured too when GVFS_SHARE names a writable folder in it.
set -u
INVOKE="$1"
TRIES="${2:-25}"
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
export XDG_DATA_HOME="$WORK/xdg" HOME="$WORK/home" PATH="$PATH:/usr/sbin:/sbin"

num() { [[ "$1" =~ \"$2\":(-?[0-9]+) ]] && echo "${BASH_REMATCH[1]}"; }
reasons() { grep -o '"reason":"[^"]*"' <<<"$1" | sed 's/^"reason":"//; s/"$//' | paste -sd' '; }

ext4_at() {  # ext4_at FOLDER [mkfs options]
  local at="$1" loop
  shift
  mkdir -p "$at"
  truncate -s 64M "$at.img" && mkfs.ext4 -q -F "$@" "$at.img" || return 1
  loop="$(losetup --find --show "$at.img")" || return 1
  LOOPS+=("$loop")
  mount "$loop" "$at" || return 1
  MOUNTS+=("$at")
}
sftp_at() {  # sftp_at SOURCE FOLDER
  printf '#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n' >"$WORK/sftp-pipe" && chmod +x "$WORK/sftp-pipe"
  mkdir -p "$2"
  sshfs -o ssh_command="$WORK/sftp-pipe" "localhost:$1" "$2" || return 1
  MOUNTS+=("$2")
}
bindfs_at() {
  mkdir -p "$2"
  bindfs "$1" "$2" || return 1
  MOUNTS+=("$2")
}
overlay_at() {  # overlay_at BASE: BASE/merged over BASE/lower
  mkdir -p "$1/lower" "$1/upper" "$1/work" "$1/merged"
  mount -t overlay overlay -o "lowerdir=$1/lower,upperdir=$1/upper,workdir=$1/work" "$1/merged" || return 1
  MOUNTS+=("$1/merged")
}

# measure NAME FOLDER [drop] [written]: the two rows of figures for one disk. With "drop" the
# kernel drops its caches between the apply and the undo; with "written", the drawings are
# there already (write_drawings: an overlay's lower layer, written before it is mounted).
RUN=0
measure() {
  local name="$1" at="$2" drop="${3:-}" lower="${4:-}"
  local plain_back=0 plain_refused=0 saved_back=0 saved_refused=0 saved_why="" i out
  local job="Job$((++RUN))"
  mkdir -p "$at/$job"
  for ((i = 1; i <= TRIES; i++)); do
    for kind in plain saved; do
      local drawing="$kind-$i.dwg" body="drawing $kind $i"
      [[ -n "$lower" ]] || printf '%s' "$body" >"$at/$job/$drawing"
      out="$("$INVOKE" apply_renames "{\"items\":[{\"old_path\":\"$at/$job/$drawing\",\"new_name\":\"N-$drawing\"}]}")"
      local batch
      batch="$(num "$out" batch_id)"
      if [[ "$(num "$out" applied)" != 1 ]]; then
        echo "$name: the apply of $drawing failed: $out" >&2
        continue
      fi
      if [[ "$kind" == saved ]]; then
        printf '%s, saved' "$body" >"$at/$job/N-$drawing.tmp~" && mv -f "$at/$job/N-$drawing.tmp~" "$at/$job/N-$drawing"
      fi
      if [[ -n "$drop" ]]; then
        sync
        echo 2 >/proc/sys/vm/drop_caches
      fi
      out="$("$INVOKE" rollback_batch "{\"id\":$batch}")"
      if [[ "$(num "$out" applied)" == 1 ]]; then
        [[ "$kind" == plain ]] && plain_back=$((plain_back + 1)) || saved_back=$((saved_back + 1))
      elif [[ "$kind" == plain ]]; then
        plain_refused=$((plain_refused + 1))
        echo "$name: plain undo refused: $(reasons "$out")" >&2
      else
        saved_refused=$((saved_refused + 1))
        saved_why="$(reasons "$out")"
      fi
    done
  done
  printf '| %-34s | %3d / %-3d | %3d / %-3d %-12s |\n' "$name" "$plain_back" "$plain_refused" \
    "$saved_back" "$saved_refused" "${saved_why:+($saved_why)}"
}

echo "| disk ($TRIES tries each)                | plain undo: back / refused | CAD-saved: back / refused (why) |"
echo "|---|---|---|"
if ext4_at "$WORK/ext4"; then measure "ext4" "$WORK/ext4"; else echo "| ext4 | not mounted here | |"; fi
if ext4_at "$WORK/unborn" -I 128; then
  measure "ext4 without birth times (-I 128)" "$WORK/unborn"
else
  echo "| ext4 -I 128 | not mounted here | |"
fi
mkdir -p "$WORK/sftp-src"
if sftp_at "$WORK/sftp-src" "$WORK/sftp"; then
  measure "SFTP (sshfs + sftp-server)" "$WORK/sftp"
  measure "SFTP, caches dropped before undo" "$WORK/sftp" drop
else
  echo "| SFTP | not mounted here | |"
fi
mkdir -p "$WORK/bind-src"
if bindfs_at "$WORK/bind-src" "$WORK/bindfs"; then
  measure "bindfs" "$WORK/bindfs"
  measure "bindfs, caches dropped before undo" "$WORK/bindfs" drop
else
  echo "| bindfs | not mounted here | |"
fi
if [[ -n "${GVFS_SHARE:-}" ]]; then
  gvfs="$GVFS_SHARE/undo-shares-$$"
  mkdir -p "$gvfs"
  measure "SMB through GVFS" "$gvfs"
  measure "SMB through GVFS, caches dropped" "$gvfs" drop
  rm -rf "$gvfs"
fi
# The drawings measure writes in its next folder, written in FOLDER.
write_drawings() {
  local i kind
  mkdir -p "$1/Job$((RUN + 1))"
  for ((i = 1; i <= TRIES; i++)); do
    for kind in plain saved; do printf '%s' "drawing $kind $i" >"$1/Job$((RUN + 1))/$kind-$i.dwg"; done
  done
}
mkdir -p "$WORK/ovl/lower"
write_drawings "$WORK/ovl/lower"
if overlay_at "$WORK/ovl"; then
  measure "overlayfs, lower-layer drawings" "$WORK/ovl/merged" "" written
else
  echo "| overlayfs | not mounted here | |"
fi
