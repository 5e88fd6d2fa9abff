#!/bin/bash
# The mounts that the fault table needs, in DIR:
#   DIR/rw      a plain folder, where the tests make their games
#   DIR/ro      the same folder seen through a read-only bind mount
#   DIR/small   a 2 MiB tmpfs, to fill up
# Mounting needs root (as on CI). Without it, setup writes the reason to
# DIR/not-mounted and succeeds, and the tests that need the mounts skip.
#   mounts.sh setup|cleanup DIR
set -u
action=$1 dir=$2

unmount() {
  for m in "$dir/ro" "$dir/small"; do
    mountpoint -q "$m" && umount "$m"
  done
}

case "$action" in
  setup)
    unmount
    rm -rf "$dir"
    mkdir -p "$dir/rw" "$dir/ro" "$dir/small" || exit 1
    if [ "$(id -u)" != 0 ]; then
      echo "mounting needs root; running as $(id -un)" >"$dir/not-mounted"
      exit 0
    fi
    mount --bind "$dir/rw" "$dir/ro" && mount -o remount,bind,ro "$dir/ro" "$dir/ro" || exit 1
    mount -t tmpfs -o size=2m,mode=0777 veltrask-faults "$dir/small" || exit 1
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
