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
if [ ${#missing[@]} -gt 0 ]; then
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
fi
# The web page's tests pin the npm packages they drive (axe-core, Lighthouse,
# the Nu Html Checker) in their own folder, installed as the lock file says.
npm_folder="$here/../tests/platform/web/npm"
if printf '%s\n' "${lists[@]}" | grep -q '/web\.txt$' &&
   ! cmp -s "$npm_folder/package-lock.json" "$npm_folder/node_modules/.selfdoc-installed"; then
  # Debian's nodejs comes without npm, which is a package of its own there.
  if ! command -v npm >/dev/null; then
    apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends npm
  fi
  echo "Installing the web tests' npm packages"
  (cd "$npm_folder" && npm ci --no-audit --no-fund --loglevel=error &&
   cp package-lock.json node_modules/.selfdoc-installed)
fi
