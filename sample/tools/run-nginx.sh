#!/bin/sh
# run-nginx.sh OUT [WORKDIR]
# Runs a stock nginx in the foreground on a static export made by
#   pelmor-sample-server --root DIR --write-static OUT
# with a tiny top-level nginx.conf (in WORKDIR, default a new temp folder) that
# includes OUT/nginx-site.conf and keeps pid, logs and temp files in WORKDIR.
# nginx listens where the export says (127.0.0.1:80 by default): run it as root,
# e.g. in a private network namespace: unshare -n sh -c 'ip link set lo up; run-nginx.sh OUT'
# Stops on SIGINT/SIGTERM like any foreground nginx.
set -eu
[ $# -ge 1 ] || { echo "usage: $0 OUT [WORKDIR]" >&2; exit 2; }
out=$(cd "$1" && pwd)
[ -f "$out/nginx-site.conf" ] || { echo "$0: $out/nginx-site.conf not found" >&2; exit 1; }
work=${2:-$(mktemp -d "${TMPDIR:-/tmp}/pelmor-nginx.XXXXXX")}
mkdir -p "$work/tmp"
nginx=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
cat > "$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid "$work/nginx.pid";
error_log "$work/error.log" warn;
events { worker_connections 256; }
http {
    access_log "$work/access.log";
    client_body_temp_path "$work/tmp/body";
    proxy_temp_path "$work/tmp/proxy";
    fastcgi_temp_path "$work/tmp/fastcgi";
    uwsgi_temp_path "$work/tmp/uwsgi";
    scgi_temp_path "$work/tmp/scgi";
    include "$out/nginx-site.conf";
}
CONF
echo "nginx config: $work/nginx.conf" >&2
exec "$nginx" -p "$work" -c "$work/nginx.conf"
