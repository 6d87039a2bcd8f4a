#!/bin/bash
# The tools as a user installs them: `cmake --install` into a fresh prefix,
# then the installed packer used from there, with no --stub, and the
# self-extracting file it makes run; the same after the prefix is moved;
# the manual page read by man; and the Debian package that cpack makes,
# holding the same files, whose packer works as well.
#
# Usage: installed_packer_test.sh CMAKE BUILD_DIR CPACK
set -u
cmake=$1
build=$(realpath "$2")
cpack=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cd "$work" || exit 1
mkdir src out
printf 'installed and unpacked\n' > src/A.TXT

# uses PACKER NAME: packs src, joins the stub packer finds by itself, runs
# the result into a fresh folder and compares.
uses() {
  rm -rf out x.arc "$2"
  mkdir out
  "$1" a x.arc src/A.TXT >/dev/null || { fail "$1 a failed"; return; }
  "$1" sfx x.arc "$2" || { fail "$1 sfx without --stub failed"; return; }
  ./"$2" /W ./out >/dev/null || fail "$2 ended with $?"
  cmp -s src/A.TXT out/A.TXT || fail "$2 did not recreate A.TXT"
}

"$cmake" --install "$build" --prefix "$work/prefix" >/dev/null || { echo "FAIL: cmake --install"; exit 1; }
for f in bin/packer libexec/nev/expander share/man/man1/packer.1; do
  [ -e "prefix/$f" ] || fail "PREFIX/$f not installed"
done
[ -e prefix/bin/expander ] && fail "the stub went into PREFIX/bin"
uses "$work/prefix/bin/packer" X.EXE

# A prefix moved elsewhere: the stub is found from packer's own folder.
mv prefix moved
uses "$work/moved/bin/packer" Y.EXE
rm moved/libexec/nev/expander
"$work/moved/bin/packer" sfx x.arc Z.EXE 2>err.txt && fail "packer sfx worked without any stub"
grep -qF "libexec/nev/expander; give --stub" err.txt || fail "no message naming the places: $(cat err.txt)"

if command -v man >/dev/null; then
  warnings=$(MANWIDTH=80 man --warnings -l "$build/man/packer.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man warns about packer.1: $warnings"
  page=$(MANWIDTH=80 man -l "$build/man/packer.1" 2>/dev/null)
  for text in "packer sfx" "--member-comment" "EXIT STATUS" "libexec/nev/expander"; do
    echo "$page" | grep -qF -- "$text" || fail "the manual page lacks '$text'"
  done
fi

# The Debian package: the same three files under /usr, and its packer works.
"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >cpack.txt 2>&1 || fail "cpack -G DEB: $(cat cpack.txt)"
deb=$(ls "$work"/deb/*.deb 2>/dev/null | head -1)
if [ -n "$deb" ]; then
  listing=$(dpkg-deb -c "$deb")
  for f in ./usr/bin/packer ./usr/libexec/nev/expander ./usr/share/man/man1/packer.1; do
    echo "$listing" | grep -qF " $f" || fail "$f not in $(basename "$deb")"
  done
  dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "the package names no dependencies"
  dpkg-deb -x "$deb" root
  uses "$work/root/usr/bin/packer" D.EXE
else
  fail "no .deb made"
fi

[ "$failures" -eq 0 ] && echo "installed packer: all cases passed"
exit $((failures > 0))
