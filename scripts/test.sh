#!/usr/bin/env bash
# Installs what is missing, builds Pelmor and runs the whole test suite: the ordinary build
# (window included), the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests and the window's under ThreadSanitizer, and the fuzz targets for about
# two minutes in all.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
echo "Pelmor: installing what is missing, then building and testing in four stages (about 5 minutes)."
install_packages "${PELMOR_PACKAGES[@]}"
if want_live_packages; then install_packages "${PELMOR_LIVE_PACKAGES[@]}"; fi
jobs=$PELMOR_JOBS

echo "== ordinary build"
build_pelmor -DPELMOR_WITH_WINDOW=ON
(cd "$PELMOR_BUILD" && ctest -j"$jobs" --output-on-failure -LE fuzz)

echo "== AddressSanitizer and UndefinedBehaviorSanitizer"
PELMOR_BUILD=$PELMOR_TOP/build-asan build_pelmor -DPELMOR_WITH_WINDOW=ON -DPELMOR_SANITIZE=address,undefined
(cd "$PELMOR_TOP/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest -j"$jobs" --output-on-failure -LE fuzz)

echo "== ThreadSanitizer (crawl control, stops and aborts, the window)"
PELMOR_BUILD=$PELMOR_TOP/build-tsan build_pelmor -DPELMOR_WITH_WINDOW=ON -DPELMOR_SANITIZE=thread
(cd "$PELMOR_TOP/build-tsan" && \
  TSAN_OPTIONS="halt_on_error=1 suppressions=$PELMOR_TOP/tests/tsan_qt.supp" \
  ctest -j"$jobs" --output-on-failure -L 'pelmor_net_tests|faults|pelmor_window_tests')

echo "== fuzz targets"
PELMOR_BUILD=$PELMOR_TOP/build-fuzz build_pelmor -DCMAKE_CXX_COMPILER=clang++ -DPELMOR_WITH_FUZZ=ON \
  -DPELMOR_WITH_WINDOW=OFF -DPELMOR_WITH_TESTS=OFF -DPELMOR_FUZZ_SECONDS=14
(cd "$PELMOR_TOP/build-fuzz" && ctest --output-on-failure -L fuzz)
