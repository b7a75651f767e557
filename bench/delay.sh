#!/bin/bash
# The delayed-link benchmark: builds pelmor-cli and the sample server in Release
# (build-bench/), generates a module of 211 requests, serves it with Debian's nginx in one
# network namespace and crawls it from another across a link with a fixed round trip (two
# vde_switch joined by wirefilter), at 20 ms and 100 ms; then a big listing (one folder of
# 2,000 files) across a 20 ms link capped at 256 KiB/s each way, with nginx compressing,
# crawled a second time with and without --compressed; writes bench/results-delay.json and
# its section of bench/RESULTS.md.
#
#   bench/delay.sh [--quick] [--work DIR] [--keep] [--rtt MS]... [--only links|compressed]
#
#   --quick     one repetition in place of three (3 to 4 minutes)
#   --work DIR  put the site, mirrors and logs in DIR, which must be new or empty, and keep it
#               (default: a new folder under /tmp, removed at the end)
#   --keep      keep the default work folder
#   --rtt MS    measure this round trip only (repeatable; default 20 and 100)
#   --only S    run one scenario: "links" (the round trips above) or "compressed" (the big
#               listing on the capped link); the other's results stay as they were
#
# Must run as root (it makes network namespaces and tap interfaces). Needs Debian's cmake,
# ninja-build, g++, libbenchmark-dev, nginx-light, wget, curl, time, python3,
# python3-pycurl, iproute2 and vde2; it installs what is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build="$repo/build-bench"
quick=0
keep=0
work=""
rtts=()
only=""
# The two namespaces are NAME-srv and NAME-cli.
name="pelmor-delay-$$"

say() { echo "[delay] $*" >&2; }
export PYTHONDONTWRITEBYTECODE=1

# Package name and a file it installs, for every tool this benchmark calls.
check_packages() {
  local missing=()
  local pair
  for pair in cmake:/usr/bin/cmake ninja-build:/usr/bin/ninja g++:/usr/bin/g++ \
      libbenchmark-dev:/usr/include/benchmark/benchmark.h nginx-light:/usr/sbin/nginx \
      wget:/usr/bin/wget curl:/usr/bin/curl time:/usr/bin/time python3:/usr/bin/python3 \
      python3-pycurl:'/usr/lib/python3/dist-packages/pycurl*.so' iproute2:/usr/sbin/ip \
      vde2:/usr/bin/wirefilter vde2:/usr/bin/vde_switch; do
    compgen -G "${pair#*:}" > /dev/null || missing+=("${pair%%:*}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  say "installing ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# Shares build-bench/ with run.sh; configures it only when run.sh has not.
build_pelmor() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    mkdir -p "$build"
    cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELMOR_WITH_BENCH=ON \
        -DPELMOR_WITH_TESTS=OFF -DPELMOR_WITH_WINDOW=OFF > "$build/delay-configure.log" 2>&1 ||
      { cat "$build/delay-configure.log" >&2; exit 1; }
  fi
  say "building pelmor-cli and pelmor-sample-server in $build (Release)"
  ninja -C "$build" pelmor-cli pelmor-sample-server > "$build/delay-build.log" 2>&1 ||
    { tail -30 "$build/delay-build.log" >&2; exit 1; }
}

# Whatever is left in this run's namespaces when it ends, however it ends.
tear_down() {
  local ns pid
  for ns in "$name-srv" "$name-cli"; do
    [ -e "/run/netns/$ns" ] || continue
    for pid in $(ip netns pids "$ns"); do kill -KILL "$pid" 2> /dev/null || true; done
    ip netns del "$ns" || true
  done
  [ $keep = 1 ] || [ -z "$work" ] || rm -rf "$work"
}

parse_args() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=1 ;;
      --keep) keep=1 ;;
      --work) work=${2:?--work needs a folder}; shift ;;
      --rtt) rtts+=("${2:?--rtt needs a number of ms}"); shift ;;
      --only) only=${2:?--only needs links or compressed}; shift
              case "$only" in links|compressed) ;; *) echo "delay.sh: --only takes links or compressed" >&2; exit 2 ;; esac ;;
      -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      *) echo "delay.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
  done
  [ ${#rtts[@]} -gt 0 ] || rtts=(20 100)
}

main() {
  parse_args "$@"
  if [ "$(id -u)" -ne 0 ]; then
    echo "delay.sh: must run as root (network namespaces and tap interfaces)" >&2
    exit 1
  fi
  check_packages
  build_pelmor
  if [ -z "$work" ]; then
    work=$(mktemp -d /tmp/pelmor-delay.XXXXXX)
  else
    mkdir -p "$work"
    [ -z "$(ls -A "$work")" ] || { echo "delay.sh: $work is not empty" >&2; exit 2; }
    keep=1
  fi
  work=$(cd "$work" && pwd)
  trap tear_down EXIT
  # nginx's workers run as an unprivileged user and must read the exported site.
  chmod 755 "$work"
  local start mode reps
  start=$(date +%s)
  mode=$([ $quick = 1 ] && echo quick || echo full)
  reps=$([ $quick = 1 ] && echo 1 || echo 3)
  if [ "$only" != compressed ]; then
    /usr/bin/python3 "$here/tools/gen_site.py" --out "$work/site" --module small=10x20
    /usr/bin/python3 "$here/tools/delay_e2e.py" --work "$work" --cli "$build/cli/pelmor-cli" \
        --server "$build/sample/pelmor-sample-server" --module small --rtts "${rtts[@]}" --reps "$reps" \
        --mode "$mode" --commit "$(git -C "$repo" describe --always --dirty 2> /dev/null || echo unknown)" \
        --name "$name" --out "$here/results-delay.json"
  fi
  if [ "$only" != links ]; then
    /usr/bin/python3 "$here/tools/gen_site.py" --out "$work/site-wide" --module wide=1x2000
    /usr/bin/python3 "$here/tools/delay_compressed.py" --work "$work" --cli "$build/cli/pelmor-cli" \
        --server "$build/sample/pelmor-sample-server" --module wide --rtt 20 --bandwidth 256K --reps "$reps" \
        --commit "$(git -C "$repo" describe --always --dirty 2> /dev/null || echo unknown)" \
        --name "$name" --out "$here/results-delay.json"
  fi
  /usr/bin/python3 "$here/tools/report.py" --delay "$here/results-delay.json" --delay-only \
      --out "$here/RESULTS.md" --readme "$here/README.md"
  say "done in $(( $(date +%s) - start )) s: $here/results-delay.json, $here/RESULTS.md"
  [ $keep = 1 ] && say "work folder kept: $work"
  exit 0
}

main "$@"
