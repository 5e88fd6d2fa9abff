#!/bin/bash
# The mounts that the fault table needs, in DIR:
#   DIR/rw      a plain folder, where the tests make their games
#   DIR/ro      the same folder seen through a read-only bind mount
#   DIR/small   a 2 MiB tmpfs, to fill up
#   DIR/shared  a 128 MiB btrfs on a loop device, where copies share blocks
# Mounting needs root (as on CI). Without it, setup writes the reason to
# DIR/not-mounted and succeeds, and the tests that need the mounts skip. The
# btrfs needs mkfs.btrfs and a free loop device too; without them the reason
# goes to DIR/shared-not-mounted, and only its tests skip.
#   mounts.sh setup|cleanup DIR
set -u
action=$1 dir=$2

unmount() {
  for m in "$dir/ro" "$dir/small" "$dir/shared"; do
    mountpoint -q "$m" && umount "$m"
  done
  if [ -f "$dir/shared.loop" ]; then
    losetup -d "$(cat "$dir/shared.loop")" 2>/dev/null
    rm -f "$dir/shared.loop"
  fi
}

# The btrfs at DIR/shared, or the reason it is not there in DIR/shared-not-mounted.
mount_shared() {
  local image=$dir/shared.img device
  truncate -s 128m "$image" &&
    mkfs.btrfs -q -f "$image" >/dev/null 2>"$dir/shared-not-mounted" &&
    device=$(losetup --find --show "$image" 2>>"$dir/shared-not-mounted") &&
    echo "$device" >"$dir/shared.loop" &&
    mount -t btrfs "$device" "$dir/shared" 2>>"$dir/shared-not-mounted" &&
    chmod 0777 "$dir/shared" && rm -f "$dir/shared-not-mounted" "$image" && return 0
  [ -s "$dir/shared-not-mounted" ] || echo "no btrfs could be made" >"$dir/shared-not-mounted"
  return 0
}

case "$action" in
  setup)
    unmount
    rm -rf "$dir"
    mkdir -p "$dir/rw" "$dir/ro" "$dir/small" "$dir/shared" || exit 1
    if [ "$(id -u)" != 0 ]; then
      echo "mounting needs root; running as $(id -un)" >"$dir/not-mounted"
      exit 0
    fi
    mount --bind "$dir/rw" "$dir/ro" && mount -o remount,bind,ro "$dir/ro" "$dir/ro" || exit 1
    mount -t tmpfs -o size=2m,mode=0777 veltrask-faults "$dir/small" || exit 1
    mount_shared
    ;;
  cleanup)
    unmount
    rm -rf "$dir"
    exit 0
    ;;
  *)
    echo "usage: mounts.sh setup|cleanup DIR" >&2
    exit 2
    ;;
esac
