#!/bin/bash
# A small disk for tests that fill one up: a 2 MiB tmpfs, seen by the Wine
# prefix as drive T:. Needs the right to mount (root, as on CI).
#   small_disk.sh setup|cleanup MOUNT_DIR WINE_PREFIX
set -u
action=$1 dir=$2 prefix=$3
link="$prefix/dosdevices/t:"
case "$action" in
  setup)
    mkdir -p "$dir"
    mountpoint -q "$dir" || mount -t tmpfs -o size=2m,mode=0777 veltrask-small "$dir" || exit 1
    rm -f "$link" && ln -s "$dir" "$link"
    ;;
  cleanup)
    rm -f "$link"
    mountpoint -q "$dir" && umount "$dir"
    rmdir "$dir" 2>/dev/null
    exit 0
    ;;
esac
