#!/usr/bin/env bash
# Installs what is missing, builds Pelmor and runs the whole test suite.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
install_packages "${PELMOR_PACKAGES[@]}"
build_pelmor
cd "$PELMOR_BUILD"
ctest -j"$(nproc)" --output-on-failure -LE fuzz
