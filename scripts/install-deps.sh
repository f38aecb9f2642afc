#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, once: the
# package names are listed in scripts/packages/*.txt (one a line, # for
# comments; NAME:ARCH for a package of another architecture, which is then
# added to the machine's). As root it runs apt-get; otherwise it prints the
# command.
#   install-deps.sh          everything: the tool and every test
#   install-deps.sh LIST...  only the lists named, e.g. `tool`
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here"/packages/*.txt)
[ $# -gt 0 ] && lists=("${@/#/$here/packages/}") && lists=("${lists[@]/%/.txt}")
wanted=$(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)
missing=()
for pkg in $wanted; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  # A package installed for two architectures is named with this one's.
  [ "$status" = "install ok installed" ] ||
    status=$(dpkg-query -W -f='${Status}' "$pkg:$(dpkg --print-architecture)" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ]; then
  echo "selfdoc needs these packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  echo "(a package NAME:ARCH needs the architecture first: sudo dpkg --add-architecture ARCH)" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
for pkg in "${missing[@]}"; do
  case $pkg in
    *:*) arch=${pkg##*:}
      dpkg --print-foreign-architectures | grep -qx "$arch" || dpkg --add-architecture "$arch" ;;
  esac
done
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
