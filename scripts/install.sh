#!/usr/bin/env bash
# Installs Pelmor like any Debian program: the packages that building it needs, then a build
# of the two programs alone with Debian's hardening flags, in build-install/ (PELMOR_BUILD),
# the two .deb files made by CPack, and those installed with apt-get (which pulls in their
# libraries). Run with sudo, it hands build-install/ back to the checkout's owner, so the
# checkout stays theirs. As a normal user it builds the packages and prints the apt-get line.
set -euo pipefail
PELMOR_BUILD=${PELMOR_BUILD:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-install}
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
echo "Pelmor: installing what is missing, building, packaging and installing pelmor and pelmor-cli."
# What building needs, and the demo's iproute2, so that ./scripts/run.sh then works as the
# user without another install.
install_packages "${PELMOR_RUN_PACKAGES[@]}"

give_back_build() {
  local owner
  owner=$(stat -c %u:%g "$PELMOR_TOP")
  [ "$owner" = "$(id -u):$(id -g)" ] || chown -R "$owner" "$PELMOR_BUILD"
}
[ "$(id -u)" -eq 0 ] && trap give_back_build EXIT

flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
configure_pelmor -DCMAKE_BUILD_TYPE=None -DPELMOR_WITH_WINDOW=ON -DPELMOR_WITH_TESTS=OFF \
  "-DCMAKE_CXX_FLAGS=$(flags CPPFLAGS) $(flags CXXFLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(flags LDFLAGS)"
ninja -C "$PELMOR_BUILD" -j"$PELMOR_JOBS" pelmor-cli pelmor pelmor_documents
rm -f "$PELMOR_BUILD"/pelmor*.deb
quietly cpack cpack -G DEB --config "$PELMOR_BUILD/CPackConfig.cmake" -B "$PELMOR_BUILD"
debs=("$PELMOR_BUILD"/pelmor-cli_*.deb "$PELMOR_BUILD"/pelmor_*.deb)
if [ "$(id -u)" -ne 0 ]; then
  echo "Built ${debs[*]}; install them with:"
  echo "  sudo apt-get install -y ${debs[*]}"
  exit 0
fi
quietly "apt-get install" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -- "${debs[@]}"
echo "Installed: $(command -v pelmor-cli) and $(command -v pelmor); try: man pelmor-cli"
