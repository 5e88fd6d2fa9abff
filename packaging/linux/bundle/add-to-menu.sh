#!/bin/sh
# Puts Veltrask into your application menu: writes veltrask.desktop, with this
# folder's launcher and icon, to ~/.local/share/applications (or
# $XDG_DATA_HOME/applications). Run it again after moving the folder; delete
# that file to take the entry out of the menu again.
set -eu
here=$(readlink -f -- "$0")
here=${here%/*}
case "$here" in *'
'*) echo "add-to-menu.sh: the folder's path holds a line break; move the folder" >&2; exit 1 ;;
esac
apps=${XDG_DATA_HOME:-}
case "$apps" in /*) ;; *) apps=$HOME/.local/share ;; esac
apps=$apps/applications

# Icon and TryExec are string values, in which a backslash is written twice.
# Exec takes the launcher's path in double quotes, in which the freedesktop.org
# desktop entry format escapes " ` $ and \ with a backslash (and that backslash is
# then written twice, as in any string value); a % is written twice.
plain=$(printf '%s' "$here/veltrask" | sed -e 's/\\/\\\\/g')
icon=$(printf '%s' "$here/veltrask.png" | sed -e 's/\\/\\\\/g')
quoted=$(printf '%s' "$here/veltrask" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')

mkdir -p "$apps"
entry=$apps/veltrask.desktop
tmp=$entry.tmp.$$
trap 'rm -f "$tmp"' EXIT
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec="%s"\nTryExec=%s\n' "$quoted" "$plain" ;;
    Icon=*) printf 'Icon=%s\n' "$icon" ;;
    *) printf '%s\n' "$line" ;;
  esac
done <"$here/veltrask.desktop" >"$tmp"
mv "$tmp" "$entry"
echo "Veltrask is in the application menu: $entry"
