#!/usr/bin/env bash
# The main job: installs what is missing, builds Pelmor, serves the bundled sample site on
# loopback port 80 in a private network namespace, and mirrors it: in the window when there
# is a display, with pelmor-cli otherwise.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

if [ "${1:-}" != "--inside" ]; then
  echo "Pelmor: installing what is missing, building, then mirroring the bundled sample site."
  install_packages "${PELMOR_RUN_PACKAGES[@]}"
  build_pelmor -DPELMOR_WITH_WINDOW=ON -DPELMOR_WITH_TESTS=OFF
  rm -f "$PELMOR_BUILD/.sample-ready"
  in_private_network "$0" --inside
  exit 0
fi

server="$PELMOR_BUILD/sample/pelmor-sample-server"
"$server" --root "$PELMOR_TOP/sample/repo" --listen 127.0.0.1 --ready-file "$PELMOR_BUILD/.sample-ready" \
  >"$PELMOR_BUILD/sample-server.log" 2>&1 &
trap 'kill $! 2>/dev/null || true' EXIT
for _ in $(seq 100); do [ -e "$PELMOR_BUILD/.sample-ready" ] && break; sleep 0.05; done
source_url=http://localhost/cgi-bin/viewcvs.cgi/mod/
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # The window remembers its source and mirror folder; the demo keeps its own, so it opens
  # on the sample site and neither reads nor changes the choices of the user's own crawls.
  echo "Opening the window on $source_url; press GO to mirror it."
  XDG_CONFIG_HOME="$PELMOR_BUILD/demo-config" "$PELMOR_BUILD/app/pelmor" "$source_url"
else
  echo "No display: mirroring $source_url with pelmor-cli instead of the window."
  "$PELMOR_BUILD/cli/pelmor-cli" "$source_url"
  echo "The mirror is under $PELMOR_BUILD/cli/cgi-bin/viewcvs.cgi/mod/; run again to see only listings fetched."
fi
