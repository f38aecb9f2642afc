#!/usr/bin/env bash
# Builds the Debian package selfdoc_VERSION_ARCH.deb from a configured and
# built tree: installs it under /usr into a staging folder, strips the
# tool, compresses the manual page and the changelog as Debian does,
# computes the dependencies with dpkg-shlibdeps and packs it with dpkg-deb.
#   dist/make-deb.sh BUILD_DIR OUTPUT_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

version=$("$build/selfdoc" --version | sed -n 's/^selfdoc //p')
arch=$(dpkg --print-architecture)
# Who the package names as its maintainer; set DEB_MAINTAINER for a release.
maintainer=${DEB_MAINTAINER:-"selfdoc developers <maintainers@selfdoc.example.org>"}
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
root=$stage/root
DESTDIR=$root cmake --install "$build" --prefix /usr >/dev/null


strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/selfdoc"
doc=$root/usr/share/doc/selfdoc
install -m 0644 "$here/copyright" "$doc/copyright"
date=$(date -R -d "@${SOURCE_DATE_EPOCH:-$(stat -c %Y "$here/../CMakeLists.txt")}")
printf 'selfdoc (%s) unstable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$date" |
  gzip -9n > "$doc/changelog.gz"
chmod 0644 "$doc/changelog.gz"

# dpkg-shlibdeps reads the libraries the tool links against.
mkdir -p "$stage/debian" "$root/DEBIAN"
printf 'Source: selfdoc\n\nPackage: selfdoc\nArchitecture: any\n' > "$stage/debian/control"
depends=$(cd "$stage" && dpkg-shlibdeps -O -e"root/usr/bin/selfdoc" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
cat > "$root/DEBIAN/control" <<CONTROL
Package: selfdoc
Version: $version
Architecture: $arch
Maintainer: $maintainer
Installed-Size: $size
Depends: $depends
Section: text
Priority: optional
Description: turn a text file into a program file that shows itself
 selfdoc makes one program file of a plain text file: run it and the text
 fills the terminal, with a title row, 23 rows of text and a status row.
 The reader pages and scrolls with the cursor keys, jumps to a line,
 changes the colour and stores it in the file itself, writes the text out
 and prints it. It makes programs for Linux and for DOS as well.
CONTROL
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"
find "$root" -type d -exec chmod 0755 {} +

deb="$out/selfdoc_${version}_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
