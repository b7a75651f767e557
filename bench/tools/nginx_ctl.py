"""Debian's nginx on 127.0.0.1:80 for the benchmark: a top-level nginx.conf around the
server block of the static export, started in the foreground under a time limit, probed
until it answers like the ViewCVS CGI, stopped by its own process id."""
import os
import signal
import socket
import subprocess
import time

NGINX = "/usr/sbin/nginx"
# Every request: when it ended, its connection's serial number and count, status, body
# bytes, request line.
LOG_FORMAT = "$msec $connection $connection_requests $status $body_bytes_sent \"$request\""

CONF = """daemon off;
{user}
worker_processes 1;
pid "{work}/nginx.pid";
error_log "{work}/error.log" warn;
events {{ worker_connections 1024; }}
http {{
    log_format bench '{log_format}';
    access_log "{work}/access.log" bench;
    client_body_temp_path "{work}/tmp/body";
    proxy_temp_path "{work}/tmp/proxy";
    fastcgi_temp_path "{work}/tmp/fastcgi";
    uwsgi_temp_path "{work}/tmp/uwsgi";
    scgi_temp_path "{work}/tmp/scgi";
    sendfile on;
    # wget may keep its connection for a whole crawl; Pelmor and curl -0 never ask to.
    keepalive_timeout 65;
    keepalive_requests 1000000;
    include "{site_conf}";
}}
"""


def user_directive():
    """In a user namespace only "root" (the invoking user) exists, so the workers stay it;
    as the real root they drop to nginx's default unprivileged user."""
    with open("/proc/self/uid_map") as f:
        real_root = f.read().split() == ["0", "0", "4294967295"]
    return "" if real_root else "user root root;"


class Nginx:
    def __init__(self, work, site_conf, lifetime_s):
        self.work = work
        self.site_conf = site_conf
        self.lifetime_s = lifetime_s
        self.process = None
        os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
        self.conf = os.path.join(work, "nginx.conf")
        with open(self.conf, "w") as f:
            f.write(CONF.format(work=work, site_conf=site_conf, log_format=LOG_FORMAT, user=user_directive()))
        self.log = os.path.join(work, "access.log")

    def start(self):
        """Starts nginx; raises RuntimeError when it does not answer within 10 s."""
        test = subprocess.run([NGINX, "-t", "-q", "-p", self.work, "-c", self.conf],
                              capture_output=True, text=True)
        if test.returncode != 0:
            raise RuntimeError("nginx rejects the configuration:\n" + test.stderr)
        # The time limit bounds the server even if this driver dies without stopping it.
        self.process = subprocess.Popen(
            ["timeout", "-s", "TERM", "-k", "10", str(self.lifetime_s), NGINX, "-p", self.work, "-c", self.conf],
            stdin=subprocess.DEVNULL)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            try:
                socket.create_connection(("127.0.0.1", 80), timeout=1).close()
                return
            except OSError:
                if self.process.poll() is not None:
                    break
                time.sleep(0.05)
        raise RuntimeError("nginx did not start; see " + os.path.join(self.work, "error.log"))

    def stop(self):
        if self.process is None or self.process.poll() is not None:
            return
        # `timeout` passes the signal on to nginx, whose master then ends its worker.
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()

    def version(self):
        out = subprocess.run([NGINX, "-v"], capture_output=True, text=True)
        return out.stderr.strip().replace("nginx version: ", "")

    def log_mark(self):
        """A position in the access log; requests after it are read by requests_since."""
        return os.path.getsize(self.log) if os.path.exists(self.log) else 0

    def requests_since(self, mark):
        """The requests logged after `mark`: (connection, status, body bytes, target, end
        time in seconds since the epoch) each."""
        with open(self.log, "rb") as f:
            f.seek(mark)
            lines = f.read().decode("latin-1").splitlines()
        requests = []
        for line in lines:
            ended, conn, _count, status, size, request = line.split(" ", 5)
            parts = request.strip('"').split(" ")
            target = parts[1] if len(parts) >= 2 else ""
            requests.append((int(conn), int(status), int(size), target, float(ended)))
        return requests


def raw_exchange(request):
    """Sends raw request bytes to 127.0.0.1:80 and reads the answer to the close."""
    with socket.create_connection(("127.0.0.1", 80), timeout=10) as s:
        s.sendall(request)
        chunks = []
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)


def check_cgi_like(listing_target, file_target):
    """Problems, if any, in how the server answers compared with the CGI: every answer 200,
    no Last-Modified, no ETag, and no 304 even to a conditional request."""
    problems = []
    for target in (listing_target, file_target):
        for extra in (b"", b"If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\nIf-None-Match: *\r\n"):
            answer = raw_exchange(b"GET " + target.encode() + b" HTTP/1.0\r\n" + extra + b"\r\n")
            head = answer.split(b"\r\n\r\n", 1)[0].decode("latin-1").lower()
            status = head.split("\r\n", 1)[0]
            if " 200 " not in status + " ":
                problems.append("%s%s: %s" % (target, " (conditional)" if extra else "", status))
            for name in ("last-modified:", "etag:"):
                if "\r\n" + name in head:
                    problems.append("%s: answers with %s" % (target, name.rstrip(":")))
    return problems
