#!/usr/bin/env bash
# Installs the Debian packages Pelmor needs (when root; otherwise prints the apt-get line and
# stops), then configures and builds it in build/. Sourced by run.sh and test.sh.
set -euo pipefail

PELMOR_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELMOR_BUILD=${PELMOR_BUILD:-$PELMOR_TOP/build}

# Every package a fresh Debian machine may lack, for building, testing, packaging (dpkg-dev
# gives cpack the dependencies of the .deb) and the demo.
PELMOR_PACKAGES=(
  cmake ninja-build g++ pkg-config
  libssl-dev openssl
  libgtest-dev libgmock-dev
  qt6-base-dev
  iproute2 util-linux
  # The sanitizer and fuzzer runtime of Debian's default clang: built from the same source
  # as the clang package, it names the runtime of that clang's version on every release.
  clang libclang-rt-dev
  xvfb xauth
  dpkg-dev
)

# The live viewer test's server: a real FreeBSD-CVSweb under Apache. Installing Apache starts
# a web server on the machine's port 80, so these come only when asked for: in CI, or with
# PELMOR_LIVE_TESTS=1. Without them that test skips and says why.
PELMOR_LIVE_PACKAGES=(apache2 cvsweb cvs rcs)
want_live_packages() { [ "${CI:-}" = true ] || [ "${PELMOR_LIVE_TESTS:-}" = 1 ]; }

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

install_packages() {
  local missing
  missing=$(missing_packages "$@")
  [ -z "$missing" ] && return 0
  # shellcheck disable=SC2086
  if [ "$(id -u)" -ne 0 ]; then
    echo "Pelmor needs these Debian packages; install them, then run this command again:" >&2
    echo "  sudo apt-get install -y" $missing >&2
    exit 1
  fi
  echo "Installing the Debian packages Pelmor needs:" $missing
  # shellcheck disable=SC2086
  quietly apt-get sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing"
}

# quietly NAME COMMAND...: runs the command with its output out of sight; when it fails,
# says that NAME failed, shows its last lines and stops.
quietly() {
  local name=$1 log
  shift
  log=$(mktemp)
  if ! "$@" >"$log" 2>&1; then
    echo "$name failed; its last lines:" >&2
    tail -n 20 "$log" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
}

# Parallel jobs of the builds and of the tests; PELMOR_JOBS caps them on a shared machine.
PELMOR_JOBS=${PELMOR_JOBS:-$(nproc)}

build_pelmor() {
  cmake -S "$PELMOR_TOP" -B "$PELMOR_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  ninja -C "$PELMOR_BUILD" -j"$PELMOR_JOBS"
}

# Runs a command in a private network namespace with its loopback up, so the sample
# server can take port 80 without touching the machine's own.
in_private_network() {
  local unshare_flags=(-n)
  [ "$(id -u)" -ne 0 ] && unshare_flags=(-r -n)
  unshare "${unshare_flags[@]}" bash -c 'ip link set lo up && exec "$@"' pelmor-netns "$@"
}
