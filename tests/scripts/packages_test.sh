#!/usr/bin/env bash
# The Debian packages made from a build: exactly pelmor-cli and pelmor; the command line's
# pulls in no Qt; the window's depends on the command line's at the same version; each
# holds only its own program and manual page, its copyright file and its changelog; every
# line of each description fits Debian's 80 columns.
#
#   packages_test.sh CPACK BUILD_DIR VERSION
set -uo pipefail
cpack=$1 build=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
  echo "FAIL: cpack"; tail -n 20 "$work/cpack.log"; exit 1
fi

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

debs=$(cd "$work" && ls ./*.deb | sed 's|^\./||' | sort | tr '\n' ' ')
[ "$debs" = "pelmor-cli_${version}_$(dpkg --print-architecture).deb pelmor_${version}_$(dpkg --print-architecture).deb " ] ||
  fail "the packages made are: $debs"

# check_package NAME PROGRAM OTHER_PROGRAM
check_package() {
  local name=$1 program=$2 other=$3 deb
  deb=$(ls "$work/${name}_${version}"_*.deb 2>/dev/null) || { fail "no package $name"; return; }
  local files
  files=$(dpkg-deb -c "$deb" | awk '{print $6}')
  local file
  for file in ./usr/bin/$program ./usr/share/man/man1/$program.1.gz \
              ./usr/share/doc/$name/copyright ./usr/share/doc/$name/changelog.gz; do
    grep -qx -- "$file" <<<"$files" || fail "$name lacks $file"
  done
  for file in ./usr/bin/$other ./usr/share/man/man1/$other.1.gz; do
    ! grep -qx -- "$file" <<<"$files" || fail "$name holds $file, which is the other package's"
  done
  zcat <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - "./usr/share/doc/$name/changelog.gz") |
    head -n 1 | grep -q "^pelmor ($version) " || fail "$name's changelog does not open with version $version"
  local long
  long=$(dpkg-deb -f "$deb" Description | awk 'length > 80')
  [ -z "$long" ] || fail "$name's description has lines over 80 columns: $long"
}
check_package pelmor-cli pelmor-cli pelmor
check_package pelmor pelmor pelmor-cli

cli_depends=$(dpkg-deb -f "$work/pelmor-cli_${version}"_*.deb Depends 2>/dev/null)
window_depends=$(dpkg-deb -f "$work/pelmor_${version}"_*.deb Depends 2>/dev/null)
[[ "$cli_depends" != *qt* ]] || fail "pelmor-cli depends on Qt: $cli_depends"
[[ "$cli_depends" == *libssl3* ]] || fail "pelmor-cli does not depend on the TLS library: $cli_depends"
[[ "$cli_depends" == *zlib1g* ]] || fail "pelmor-cli does not depend on zlib: $cli_depends"
[[ "$window_depends" == *"pelmor-cli (= $version)"* ]] || fail "pelmor does not depend on pelmor-cli $version: $window_depends"
[[ "$window_depends" == *libqt6widgets6* ]] || fail "pelmor does not depend on Qt's widgets: $window_depends"

[ "$failures" -eq 0 ] && echo "packages: $debs"
exit "$((failures > 0))"
