#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses what got there:
# the installed tool makes a document and reads it back, the manual page
# renders without warnings and names the options --help names, the bash
# completion loads, uninstalling removes every file; then the Debian package
# is built, its contents listed and checked with lintian.
#   install_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

prefix=$work/prefix
# A private manifest: the build tree's own belongs to `make install`.
cp -p "$build/install_manifest.txt" "$work/saved_manifest" 2>/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAIL: install" >&2; exit 1; }
mv "$build/install_manifest.txt" "$work/manifest"
[ -f "$work/saved_manifest" ] && mv "$work/saved_manifest" "$build/install_manifest.txt"

for file in bin/selfdoc share/man/man1/selfdoc.1.gz share/doc/selfdoc/guide.txt \
  share/bash-completion/completions/selfdoc; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done

# The installed tool works on its own.
"$prefix/bin/selfdoc" make "$src/docs/guide.txt" -o "$work/guide" || fail "installed selfdoc make"
mkdir "$work/built"
"$build/selfdoc" make "$src/docs/guide.txt" -o "$work/built/guide"
cmp -s "$work/guide" "$work/built/guide" || fail "the installed tool makes another file than the built one"
"$prefix/bin/selfdoc" text "$work/guide" > "$work/guide.txt" || fail "installed selfdoc text"
"$build/selfdoc" text "$work/built/guide" > "$work/guide.built.txt"
cmp -s "$work/guide.txt" "$work/guide.built.txt" || fail "the installed tool reads another text back"
grep -q "Moving through the text" "$work/guide.txt" || fail "the text of the made guide lacks its headings"

# The manual page: no warnings from man or groff, a NAME line lexgrog reads.
page=$prefix/share/man/man1/selfdoc.1.gz
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l "$page" 2>&1 >/dev/null)
[ -z "$warnings" ] || fail "man --warnings: $warnings"
lexgrog "$page" >/dev/null || fail "lexgrog cannot read the NAME section"

# The options the manual page, --help and the completion name are the same.
help_options=$("$prefix/bin/selfdoc" --help | grep -E '^  +-' | grep -oE -- '(^| )--?[a-z][a-z0-9-]*' |
  tr -d ' ' | sort -u)
page_options=$(zcat "$page" | sed -n '/^\.SH OPTIONS/,/^\.SH /p' | grep -E '^\.(B|BR|BI) ' |
  sed 's/\\-/-/g' | grep -oE -- '(^| |")--?[a-z][a-z0-9-]*' | tr -d ' "' | sort -u)
completion_options=$(sed -n "/compgen -W '-o/,/--version'/p" "$src/dist/selfdoc.bash-completion" |
  grep -oE -- "--?[a-z][a-z0-9-]*" | grep -v '^-W$' | sort -u)
[ "$help_options" = "$page_options" ] ||
  fail "options of --help and the manual page differ: $(diff <(echo "$help_options") <(echo "$page_options") | grep '^[<>]' | tr '\n' ' ')"
[ "$help_options" = "$completion_options" ] ||
  fail "options of --help and the completion differ: $(diff <(echo "$help_options") <(echo "$completion_options") | grep '^[<>]' | tr '\n' ' ')"

# The completion offers the commands, then the options of make.
if [ -f /usr/share/bash-completion/bash_completion ]; then
  words=$(bash -c 'source /usr/share/bash-completion/bash_completion
    source "$1"
    COMP_WORDS=(selfdoc make --no); COMP_CWORD=2; COMP_LINE="selfdoc make --no"
    COMP_POINT=${#COMP_LINE}; _selfdoc; echo "${COMPREPLY[*]}"' _ "$prefix/share/bash-completion/completions/selfdoc")
  [ "$words" = "--no-wrap --no-credit" ] || fail "completion of 'selfdoc make --no' gave '$words'"
else
  fail "bash-completion is not installed"
fi

# Uninstalling leaves no file behind.
"$src/dist/uninstall.sh" "$work/manifest" >/dev/null || fail "uninstall"
left=$(find "$prefix" -type f)
[ -z "$left" ] || fail "uninstall left: $left"

# The Debian package.
deb=$("$src/dist/make-deb.sh" "$build" "$work/deb") || { echo "FAIL: make-deb" >&2; exit 1; }
contents=$(dpkg-deb --contents "$deb")
for file in ./usr/bin/selfdoc ./usr/share/man/man1/selfdoc.1.gz ./usr/share/doc/selfdoc/guide.txt \
  ./usr/share/doc/selfdoc/copyright ./usr/share/bash-completion/completions/selfdoc; do
  grep -q " $file\$" <<<"$contents" || fail "the package lacks $file"
done
dpkg-deb --field "$deb" Depends Recommends | grep -q libcups &&
  fail "the package asks for libcups, which nothing of it uses"
if command -v lintian >/dev/null; then
  errors=$(lintian --no-tag-display-limit "$deb" 2>/dev/null | grep '^E:')
  [ -z "$errors" ] || fail "lintian: $errors"
else
  echo "lintian is not installed" >&2
  [ $failures -eq 0 ] && exit 77
fi

[ $failures -eq 0 ] && echo "install test: all checks passed"
exit $((failures > 0))
