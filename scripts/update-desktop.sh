#!/usr/bin/env bash
# After an install into the running system: the desktop's databases learn
# the programs' entries, MIME types and icons (each tool where present).
#   scripts/update-desktop.sh <prefix>
set -u
share="${1:?usage: update-desktop.sh <prefix>}/share"
run() { command -v "$1" >/dev/null && "$@" || true; }
[ -d "$share/applications" ] && run update-desktop-database -q "$share/applications"
[ -d "$share/mime/packages" ] && run update-mime-database "$share/mime"
[ -d "$share/icons/hicolor" ] && run gtk-update-icon-cache -q -f -t "$share/icons/hicolor"
exit 0
