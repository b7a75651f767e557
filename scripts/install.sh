#!/usr/bin/env bash
# Installs Pelmor like any Debian program: the packages it needs to build, then a build, a
# .deb made by CPack, and that .deb installed with apt-get (which pulls in its dependencies).
# As a normal user it builds what it can and prints the apt-get line to run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
echo "Pelmor: installing what is missing, building, packaging and installing pelmor and pelmor-cli."
install_packages "${PELMOR_PACKAGES[@]}"
build_pelmor -DPELMOR_WITH_WINDOW=ON
rm -f "$PELMOR_BUILD"/pelmor_*.deb
quietly cpack cpack -G DEB --config "$PELMOR_BUILD/CPackConfig.cmake" -B "$PELMOR_BUILD"
deb=$(ls "$PELMOR_BUILD"/pelmor_*.deb)
if [ "$(id -u)" -ne 0 ]; then
  echo "Built $deb; install it with:"
  echo "  sudo apt-get install -y $deb"
  exit 0
fi
quietly apt-get env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb"
echo "Installed: $(command -v pelmor-cli) and $(command -v pelmor); try: man pelmor-cli"
