#!/usr/bin/env bash
# What the three commands share: the Debian packages each needs, installing those that are
# missing (as root; otherwise printing the apt-get line and stopping), and the build in build/
# (or PELMOR_BUILD). Sourced by install.sh, run.sh and test.sh.
set -euo pipefail

PELMOR_TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
PELMOR_BUILD=${PELMOR_BUILD:-$PELMOR_TOP/build}

# The Debian packages each command needs beyond a minimal Debian system. Building the two
# programs and their packages: dpkg-dev gives cpack dpkg-shlibdeps (the packages'
# dependencies) and dpkg-buildflags (Debian's hardening flags), and cpack reads the programs'
# dependencies with `file`. zlib decodes compressed answers.
PELMOR_BUILD_PACKAGES=(
  cmake ninja-build g++
  libssl-dev zlib1g-dev
  qt6-base-dev
  dpkg-dev file
)
# The demo: its private network's loopback is brought up with `ip`; unshare is in util-linux.
PELMOR_RUN_PACKAGES=("${PELMOR_BUILD_PACKAGES[@]}" iproute2 util-linux)
# The test suite: its frameworks, the openssl command for its test authority, the sanitizer
# and fuzzer runtime of Debian's default clang (built from the same source as the clang
# package, it names the runtime of that clang's version on every release), a display
# server for the window's screenshot test, and squid, the real proxy of the proxy tests,
# which run it in their private network with a configuration of their own (the package
# also enables Debian's own squid service, which answers this machine's own programs only).
PELMOR_TEST_PACKAGES=(
  "${PELMOR_RUN_PACKAGES[@]}"
  libgtest-dev libgmock-dev
  openssl
  clang libclang-rt-dev
  xvfb xauth
  squid
)

# The live viewer test's server: a real FreeBSD-CVSweb under Apache. Installing Apache starts
# a web server on the machine's port 80, so these come only when asked for: in CI, or with
# PELMOR_LIVE_TESTS=1. Without them that test skips and says why. The server script asks
# with curl whether the viewer answers yet. The tests of a login put an Apache of their own,
# with a password file made by htpasswd (apache2-utils), in front of the sample site and of
# that viewer.
PELMOR_LIVE_PACKAGES=(apache2 apache2-utils cvsweb cvs rcs curl)
want_live_packages() { [ "${CI:-}" = true ] || [ "${PELMOR_LIVE_TESTS:-}" = 1 ]; }

missing_packages() {
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || echo "$pkg"
  done
}

# install_packages PACKAGE...: installs those of the packages that are missing, each name
# its own argument to apt-get; the package lists are refreshed only when something is missing.
# As a normal user it prints the apt-get line to run instead, and stops.
install_packages() {
  local missing
  mapfile -t missing < <(missing_packages "$@")
  [ "${#missing[@]}" -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Pelmor needs these Debian packages; install them, then run this command again:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing the Debian packages Pelmor needs: ${missing[*]}"
  quietly "apt-get update" apt-get update -qq
  quietly "apt-get install" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -- "${missing[@]}"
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

# configure_pelmor CMAKE_ARGUMENT...: configures the build in PELMOR_BUILD.
configure_pelmor() {
  cmake -S "$PELMOR_TOP" -B "$PELMOR_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
}

# build_pelmor CMAKE_ARGUMENT...: configures and builds everything in PELMOR_BUILD.
build_pelmor() {
  configure_pelmor "$@"
  ninja -C "$PELMOR_BUILD" -j"$PELMOR_JOBS"
}

# Runs a command in a private network namespace with its loopback up, so the sample
# server can take port 80 without touching the machine's own.
in_private_network() {
  local unshare_flags=(-n)
  [ "$(id -u)" -ne 0 ] && unshare_flags=(-r -n)
  unshare "${unshare_flags[@]}" bash -c 'ip link set lo up && exec "$@"' pelmor-netns "$@"
}
