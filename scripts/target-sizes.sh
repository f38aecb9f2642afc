#!/usr/bin/env bash
# Prints, as a Markdown table, the size in bytes of the program file that
# each target makes of the guide and of a one-line text, and what a file of
# that target costs besides its text.
# Usage: scripts/target-sizes.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
tool=${1:-$here/build}/selfdoc
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Hello\n' > "$work/one.txt"
echo "| Target | Runs on | The guide | A one-line text | Besides the text |"
echo "|---|---|---:|---:|---:|"
"$tool" --targets | sed -n 's/^  \([a-z0-9_-]*\)  *\(.*\)$/\1\t\2/p' | while IFS=$'\t' read -r target runs_on; do
  case $runs_on in *"[not built"*) continue ;; esac
  "$tool" make --target "$target" "$here/docs/guide.txt" -o "$work/guide"
  "$tool" make --target "$target" "$work/one.txt" -o "$work/one"
  guide=$(stat -c %s "$work/guide")
  one=$(stat -c %s "$work/one")
  # The text's bytes in the file: its lines in CR LF and the closing 1Ah.
  text=$(( $("$tool" text --raw "$work/one" | wc -c) + 1 ))
  printf '| %s | %s | %s | %s | %s |\n' "$target" "$runs_on" "$guide" "$one" "$(( one - text ))"
done
