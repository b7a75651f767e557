#!/usr/bin/env bash
# install_packages from scripts/setup.sh against stand-ins on PATH: a dpkg-query that knows
# which packages are installed, an id that says who runs, and an apt-get that records the
# arguments of each call, one a line, a blank line after each call.
#
#   install_packages_test.sh SETUP_SH
set -uo pipefail
setup=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
# dpkg-query -W -f=FORMAT NAME: installed only when NAME is in $INSTALLED.
for name in $INSTALLED; do [ "$name" = "$3" ] && { printf 'install ok installed'; exit 0; }; done
echo "dpkg-query: no packages found matching $3" >&2
exit 1
EOF
cat >"$work/bin/id" <<'EOF'
#!/bin/sh
echo "$UID_SEEN"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
for arg in "$@"; do printf '%s\n' "$arg"; done >>"$APT_LOG"
echo >>"$APT_LOG"
EOF
chmod +x "$work/bin/"*

failures=0
# check NAME UID INSTALLED EXPECTED_STATUS EXPECTED_APT_CALLS EXPECTED_MESSAGE
check() {
  local name=$1 uid=$2 installed=$3 want_status=$4 want_calls=$5 want_message=$6
  : >"$work/apt.log"
  local out status
  out=$(PATH="$work/bin:$PATH" UID_SEEN=$uid INSTALLED=$installed APT_LOG="$work/apt.log" bash -c '
    source "$1"
    install_packages cmake ninja-build g++ libssl-dev qt6-base-dev
    echo "returned"' check "$setup" 2>&1)
  status=$?
  local calls
  calls=$(cat "$work/apt.log")
  if [ "$status" -ne "$want_status" ] || [ "$calls" != "$want_calls" ] || [[ "$out" != *"$want_message"* ]]; then
    echo "FAIL: $name"
    echo "  status $status (wanted $want_status)"
    echo "  apt-get got:"; sed 's/^/    | /' "$work/apt.log"
    echo "  apt-get wanted:"; printf '%s\n' "$want_calls" | sed 's/^/    | /'
    echo "  output:"; printf '%s\n' "$out" | sed 's/^/    | /'
    echo "  output wanted to hold: $want_message"
    failures=$((failures + 1))
  fi
}

# Three packages missing, as root: the lists are refreshed, then one install with each name
# an argument of its own, in the order asked.
check "root, three missing" 0 "cmake g++" 0 "update
-qq

install
-y
-qq
--
ninja-build
libssl-dev
qt6-base-dev" "Installing the Debian packages Pelmor needs: ninja-build libssl-dev qt6-base-dev
returned"

# Nothing missing: apt-get is never called, not even to refresh its lists.
check "root, nothing missing" 0 "cmake ninja-build g++ libssl-dev qt6-base-dev" 0 "" "returned"

# A normal user is told the exact line to run, and nothing is attempted.
check "user, three missing" 1000 "cmake g++" 1 "" \
  "  sudo apt-get install -y ninja-build libssl-dev qt6-base-dev"

[ "$failures" -eq 0 ] && echo "install_packages: all cases passed"
exit "$((failures > 0))"
