#!/bin/bash
# The mounts that the fault table needs, in DIR:
#   DIR/rw      a plain folder, where the tests make their games
#   DIR/ro      the same folder seen through a read-only bind mount
#   DIR/small   a 2 MiB tmpfs, to fill up
#   DIR/btrfs   a 128 MiB btrfs on a loop device, where copies share blocks
#   DIR/xfs     a 300 MiB xfs on a loop device, the same
# Mounting needs root (as on CI). Without it, setup writes the reason to
# DIR/not-mounted and succeeds, and the tests that need the mounts skip. The
# btrfs and the xfs need their mkfs and a free loop device too; without them
# the reason goes to DIR/<name>-not-mounted, and only their tests skip.
#   mounts.sh setup|cleanup DIR
set -u
action=$1 dir=$2

unmount() {
  for m in "$dir/ro" "$dir/small" "$dir/btrfs" "$dir/xfs"; do
    mountpoint -q "$m" && umount "$m"
  done
  for loop in "$dir"/*.loop; do
    [ -f "$loop" ] || continue
    losetup -d "$(cat "$loop")" 2>/dev/null
    rm -f "$loop"
  done
}

# A file system of type $1 and size $2 on a loop device at DIR/$1, made by
# mkfs.$1, or the reason it is not there in DIR/$1-not-mounted.
mount_image() {
  local type=$1 size=$2 image=$dir/$1.img why=$dir/$1-not-mounted device
  truncate -s "$size" "$image" &&
    "mkfs.$type" -q -f "$image" >/dev/null 2>"$why" &&
    device=$(losetup --find --show "$image" 2>>"$why") &&
    echo "$device" >"$dir/$type.loop" &&
    mount -t "$type" "$device" "$dir/$type" 2>>"$why" &&
    chmod 0777 "$dir/$type" && rm -f "$why" "$image" && return 0
  [ -s "$why" ] || echo "no $type could be made (mkfs.$type: is it installed?)" >"$why"
  return 0
}

case "$action" in
  setup)
    unmount
    rm -rf "$dir"
    mkdir -p "$dir/rw" "$dir/ro" "$dir/small" "$dir/btrfs" "$dir/xfs" || exit 1
    if [ "$(id -u)" != 0 ]; then
      echo "mounting needs root; running as $(id -un)" >"$dir/not-mounted"
      exit 0
    fi
    mount --bind "$dir/rw" "$dir/ro" && mount -o remount,bind,ro "$dir/ro" "$dir/ro" || exit 1
    mount -t tmpfs -o size=2m,mode=0777 veltrask-faults "$dir/small" || exit 1
    mount_image btrfs 128m
    mount_image xfs 300m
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
