#!/bin/bash
# The whole benchmark in one command: builds Pelmor in Release (build-bench/), runs the
# micro-benchmarks, generates the synthetic sites, serves them with Debian's nginx on
# 127.0.0.1:80 (and with TLS on 127.0.0.1:443) inside a private network namespace, runs
# Pelmor, wget and the curl floor against it, and writes bench/RESULTS.md with its figures
# beside it (results.json, results-micro.json).
#
#   bench/run.sh [--quick] [--work DIR] [--keep]
#
#   --quick     fewer repetitions and shorter micro-benchmarks (a couple of minutes)
#   --work DIR  put sites, mirrors and logs in DIR, which must be new or empty, and keep it
#               (default: a new folder under /tmp, removed at the end)
#   --keep      keep the default work folder (it holds every log and results.json)
#   --ab NAME=CLI  instead of the whole run: first crawls of this tree's build beside another
#               pelmor-cli (repeatable), interleaved with the curl floor (tools/first_crawl_ab.py)
#   --second    with --ab: second crawls (nothing changed) on medium and flat instead, 10
#               repetitions (tools/second_crawl_ab.py)
#
# Needs Debian's cmake, ninja-build, g++, libbenchmark-dev, nginx-light, wget, curl, time
# (GNU time), python3, iproute2, util-linux, strace and openssl; as root it installs what is
# missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build="$repo/build-bench"
quick=0
keep=0
work=""
inside=0
ab=()
second=0

say() { echo "[bench] $*" >&2; }
# The tools are run from the tree; no byte-code caches beside them.
export PYTHONDONTWRITEBYTECODE=1

# Package name and a file it installs, for every tool the benchmark calls.
check_packages() {
  local missing=()
  local pair
  for pair in cmake:/usr/bin/cmake ninja-build:/usr/bin/ninja g++:/usr/bin/g++ \
      libbenchmark-dev:/usr/include/benchmark/benchmark.h nginx-light:/usr/sbin/nginx \
      wget:/usr/bin/wget curl:/usr/bin/curl time:/usr/bin/time python3:/usr/bin/python3 \
      iproute2:/usr/sbin/ip util-linux:/usr/bin/unshare strace:/usr/bin/strace openssl:/usr/bin/openssl; do
    [ -e "${pair#*:}" ] || missing+=("${pair%%:*}")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    say "missing Debian packages; install them with:"
    echo "sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  say "installing ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

build_pelmor() {
  local window=OFF
  [ -f "$repo/app/CMakeLists.txt" ] && window=ON
  mkdir -p "$build"
  local configure=(cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
                   -DPELMOR_WITH_BENCH=ON -DPELMOR_WITH_TESTS=OFF)
  if ! "${configure[@]}" -DPELMOR_WITH_WINDOW=$window > "$build/bench-configure.log" 2>&1; then
    [ $window = ON ] || { cat "$build/bench-configure.log" >&2; exit 1; }
    say "the window does not configure (see $build/bench-configure.log); building without it"
    window=OFF
    "${configure[@]}" -DPELMOR_WITH_WINDOW=OFF > "$build/bench-configure.log" 2>&1
  fi
  # The commit is taken as the tree is built: the tree may change while the run goes on.
  /usr/bin/python3 "$here/tools/machine.py" "$repo" > "$build/built-commit"
  local targets=(pelmor-cli pelmor-sample-server pelmor-bench)
  [ $window = ON ] && targets+=(pelmor pelmor-window-crawl)
  say "building ${targets[*]} in $build (Release)"
  ninja -C "$build" "${targets[@]}" > "$build/bench-build.log" 2>&1 || { tail -30 "$build/bench-build.log" >&2; exit 1; }
}

# Everything below runs inside the private network namespace.
run_inside() {
  ip link set lo up
  if [ ${#ab[@]} -gt 0 ]; then
    run_ab
    return
  fi
  # The small site's crawls take about 80 ms, so a pair moves by a tenth from one repetition
  # to the next: three times as many of them give its medians the steadiness of the others'.
  local reps=5 small_reps=15 big_reps=3 micro=(--benchmark_repetitions=5 --benchmark_min_time=0.3)
  if [ $quick = 1 ]; then
    reps=2 small_reps=2 big_reps=1 micro=(--benchmark_repetitions=3 --benchmark_min_time=0.05)
  fi
  say "micro-benchmarks"
  "$build/bench/pelmor-bench" "${micro[@]}" --benchmark_format=console \
      --benchmark_out="$work/micro.json" --benchmark_out_format=json > "$work/micro.txt"
  say "generating the sites in $work/site"
  /usr/bin/python3 "$here/tools/gen_site.py" --out "$work/site" \
      --module small=10x20 --module medium=50x100 --module flat=1x10000 --big m64=64 --big g1=1024
  local window_binary=""
  [ -x "$build/bench/pelmor-window-crawl" ] && window_binary="$build/bench/pelmor-window-crawl"
  /usr/bin/python3 "$here/tools/e2e.py" --work "$work" --cli "$build/cli/pelmor-cli" \
      --server "$build/sample/pelmor-sample-server" --window "$window_binary" \
      --modules small medium flat --tls-modules small medium --big m64 g1 --reps $reps --module-reps small=$small_reps --big-reps $big_reps \
      --commit "$(cat "$work/built-commit")" --mode "$([ $quick = 1 ] && echo quick || echo full)" \
      --out "$work/results.json"
  /usr/bin/python3 "$here/tools/report.py" --e2e "$work/results.json" --micro "$work/micro.json" \
      --repo "$repo" --mode "$([ $quick = 1 ] && echo quick || echo full)" --out "$here/RESULTS.md" \
      --readme "$here/README.md"
  # The figures behind RESULTS.md, machine-readable, beside it.
  cp "$work/results.json" "$here/results.json"
  cp "$work/micro.json" "$here/results-micro.json"
}

# First (or with --second, second) crawls only, this build against others.
run_ab() {
  /usr/bin/python3 "$here/tools/gen_site.py" --out "$work/site" \
      --module small=10x20 --module medium=50x100 --module flat=1x10000
  local builds=(--cli "tree=$build/cli/pelmor-cli") other
  for other in "${ab[@]}"; do builds+=(--cli "$other"); done
  if [ $second = 1 ]; then
    /usr/bin/python3 "$here/tools/second_crawl_ab.py" --work "$work" \
        --server "$build/sample/pelmor-sample-server" "${builds[@]}" --reps $([ $quick = 1 ] && echo 4 || echo 10) \
        --out "$work/ab.json"
    return
  fi
  /usr/bin/python3 "$here/tools/first_crawl_ab.py" --work "$work" \
      --server "$build/sample/pelmor-sample-server" "${builds[@]}" --reps $([ $quick = 1 ] && echo 3 || echo 7) \
      --out "$work/ab.json"
}

parse_args() {
  while [ $# -gt 0 ]; do
    case "$1" in
      --quick) quick=1 ;;
      --keep) keep=1 ;;
      --work) work=${2:?--work needs a folder}; shift ;;
      --inside) inside=1 ;;
      --ab) ab+=("${2:?--ab needs NAME=CLI}"); shift ;;
      --second) second=1 ;;
      -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
      *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
    esac
    shift
  done
}

# The whole file is read before anything runs, so editing it during a run is harmless.
main() {
  parse_args "$@"
  if [ $inside = 1 ]; then
    run_inside
    exit 0
  fi
  check_packages
  build_pelmor
  if [ -z "$work" ]; then
    work=$(mktemp -d /tmp/pelmor-bench.XXXXXX)
    [ $keep = 1 ] || trap 'rm -rf "$work"' EXIT
  else
    # A folder named by the caller is never removed, so it must hold nothing of theirs.
    mkdir -p "$work"
    [ -z "$(ls -A "$work")" ] || { echo "run.sh: $work is not empty" >&2; exit 2; }
    keep=1
  fi
  work=$(cd "$work" && pwd)
  cp "$build/built-commit" "$work/built-commit"
  # nginx's workers run as an unprivileged user and must read the exported site.
  chmod 755 "$work"
  args=(--inside --work "$work")
  [ $quick = 1 ] && args+=(--quick)
  for other in "${ab[@]}"; do args+=(--ab "$other"); done
  [ $second = 1 ] && args+=(--second)
  start=$(date +%s)
  if [ "$(id -u)" -eq 0 ]; then
    unshare -n -- "$0" "${args[@]}"
  else
    unshare -rn -- "$0" "${args[@]}"
  fi
  if [ ${#ab[@]} -gt 0 ]; then
    say "done in $(( $(date +%s) - start )) s (an A/B run writes no results file)"
  else
    say "done in $(( $(date +%s) - start )) s: $here/RESULTS.md"
  fi
  [ $keep = 1 ] && say "work folder kept: $work"
  exit 0
}

main "$@"
