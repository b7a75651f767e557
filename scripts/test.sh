#!/usr/bin/env bash
# Installs what is missing, builds Pelmor and runs the whole test suite: the ordinary build
# (window included), the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests and the window's under ThreadSanitizer, and the fuzz targets for about
# two minutes in all. It ends with ctest's closing line of each stage and the tests that
# skipped, each with its reason.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
echo "Pelmor: installing what is missing, then building and testing in four stages (about 5 minutes)."
install_packages "${PELMOR_TEST_PACKAGES[@]}"
if want_live_packages; then install_packages "${PELMOR_LIVE_PACKAGES[@]}"; fi
jobs=$PELMOR_JOBS
closing_lines=()
skipped=()

# skipped_in LOG STAGE: "TEST: REASON<TAB>STAGE" for each test of ctest's LOG that skipped,
# the reason being the lines its GTEST_SKIP printed.
skipped_in() {
  awk -v stage="$2" '
    /^[0-9]+\/[0-9]+ Test: / {
      sub(/^[0-9]+\/[0-9]+ Test: /, ""); sub(/  # GetParam\(\) = .*/, ""); test = $0; reading = 0; next
    }
    /: Skipped$/ { reading = 1; reason = ""; next }
    reading && /^\[  SKIPPED \]/ {
      print test ": " (reason == "" ? "(no reason given)" : reason) "\t" stage; reading = 0; next
    }
    reading { reason = (reason == "" ? $0 : reason " " $0) }
  ' "$1"
}

# Each skipped test once, with its reason and the stages it skipped in.
list_skipped() {
  printf '%s\n' "${skipped[@]}" | awk -F '\t' '
    !($1 in stages) { order[++n] = $1; stages[$1] = $2; next }
    { stages[$1] = stages[$1] ", " $2 }
    END { for (i = 1; i <= n; i++) print "  " order[i] " (" stages[order[i]] ")" }'
}

# stage NAME BUILD_DIR COMMAND...: runs ctest's COMMAND in BUILD_DIR, its output shown as it
# comes; keeps its closing line and its skipped tests for the end. A failure stops here.
stage() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && "$@") | tee "$dir/ctest-output.log"
  closing_lines+=("$name: $(grep -E '^[0-9]+% tests passed' "$dir/ctest-output.log" | tail -n 1)")
  mapfile -t -O "${#skipped[@]}" skipped < <(skipped_in "$dir/Testing/Temporary/LastTest.log" "$name")
}

echo "== ordinary build"
build_pelmor -DPELMOR_WITH_WINDOW=ON -DPELMOR_WITH_TESTS=ON
stage "ordinary build" "$PELMOR_BUILD" ctest -j"$jobs" --output-on-failure -LE fuzz

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
PELMOR_BUILD=$PELMOR_TOP/build-asan build_pelmor -DPELMOR_WITH_WINDOW=ON -DPELMOR_WITH_TESTS=ON \
  -DPELMOR_SANITIZE=address,undefined
stage "AddressSanitizer and UndefinedBehaviorSanitizer" "$PELMOR_TOP/build-asan" \
  env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure -LE fuzz

echo "== ThreadSanitizer (crawl control, stops and aborts, the window)"
PELMOR_BUILD=$PELMOR_TOP/build-tsan build_pelmor -DPELMOR_WITH_WINDOW=ON -DPELMOR_WITH_TESTS=ON \
  -DPELMOR_SANITIZE=thread
stage "ThreadSanitizer" "$PELMOR_TOP/build-tsan" \
  env TSAN_OPTIONS="halt_on_error=1 suppressions=$PELMOR_TOP/tests/tsan_qt.supp" \
  ctest -j"$jobs" --output-on-failure -L 'pelmor_net_tests|faults|pelmor_window_tests'

echo "== fuzz targets"
PELMOR_BUILD=$PELMOR_TOP/build-fuzz build_pelmor -DCMAKE_CXX_COMPILER=clang++ -DPELMOR_WITH_FUZZ=ON \
  -DPELMOR_WITH_WINDOW=OFF -DPELMOR_WITH_TESTS=OFF -DPELMOR_FUZZ_SECONDS=14
stage "fuzz targets" "$PELMOR_TOP/build-fuzz" ctest --output-on-failure -L fuzz

echo
echo "== every stage passed; ctest closed each with:"
printf '  %s\n' "${closing_lines[@]}"
if [ "${#skipped[@]}" -eq 0 ]; then
  echo "== no test skipped: every test ran"
else
  echo "== ${#skipped[@]} test runs skipped (counted as passed above), each with its reason and stages:"
  list_skipped
fi
