#!/usr/bin/env bash
# Removes what an install put in place: every file named in the manifest
# that `make install` keeps, and the folders of selfdoc's own that this
# leaves empty (never a shared one such as bin/).
#   dist/uninstall.sh MANIFEST
set -euo pipefail
manifest=$1
[ -f "$manifest" ] || { echo "uninstall: nothing installed from this tree ($manifest is missing)" >&2; exit 1; }
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  if [ -e "$file" ] || [ -L "$file" ]; then
    rm -f -- "$file"
    echo "Removed $file"
  fi
  dir=$(dirname -- "$file")
  [ "$(basename -- "$dir")" = selfdoc ] && rmdir -- "$dir" 2>/dev/null || true
done < "$manifest"
rm -f -- "$manifest"
