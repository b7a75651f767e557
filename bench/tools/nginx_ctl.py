"""Debian's nginx on 127.0.0.1:80 for the benchmark, and with TLS on 127.0.0.1:443 when it
is given a certificate: a top-level nginx.conf around the server block of the static
export, started in the foreground under a time limit, probed until it answers like the
ViewCVS CGI, stopped by its own process id."""
import collections
import os
import signal
import socket
import ssl
import subprocess
import time

NGINX = "/usr/sbin/nginx"
PLAIN_LISTEN = "    listen 127.0.0.1:80;\n"
TLS_PORT = 443
# Every request: when it ended, its connection's serial number and count, the port it came
# on, the TLS protocol, cipher and whether the session was resumed ("-" each without TLS,
# "r" or "." with), status, body bytes, request line.
LOG_FORMAT = ("$msec $connection $connection_requests $server_port $ssl_protocol $ssl_cipher "
              "$ssl_session_reused $status $body_bytes_sent \"$request\"")
Request = collections.namedtuple("Request", "conn status size target ended port protocol cipher reused")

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
{tls}{extra}    include "{site_conf}";
}}
"""
# TLS 1.2 and 1.3, as servers offer today and Pelmor accepts; nginx before 1.23.4 would
# offer 1.0 to 1.2 by default.
TLS_CONF = """    ssl_protocols TLSv1.2 TLSv1.3;
    ssl_certificate "{cert}";
    ssl_certificate_key "{key}";
"""


def user_directive():
    """In a user namespace only "root" (the invoking user) exists, so the workers stay it;
    as the real root they drop to nginx's default unprivileged user."""
    with open("/proc/self/uid_map") as f:
        real_root = f.read().split() == ["0", "0", "4294967295"]
    return "" if real_root else "user root root;"


def with_tls_listen(site_conf, out):
    """Writes to `out` the export's server block listening on the TLS port as well, so both
    ports serve the same locations; raises RuntimeError when the block does not listen on
    127.0.0.1:80 exactly once."""
    with open(site_conf) as f:
        text = f.read()
    if text.count(PLAIN_LISTEN) != 1:
        raise RuntimeError("%s does not listen on 127.0.0.1:80 exactly once" % site_conf)
    with open(out, "w") as f:
        f.write(text.replace(PLAIN_LISTEN, PLAIN_LISTEN + "    listen 127.0.0.1:%d ssl;\n" % TLS_PORT))


class Nginx:
    def __init__(self, work, site_conf, lifetime_s, tls=None, extra=""):
        """`tls`, when given, holds the server's "cert" and "key" files (see tls_ca.make);
        `extra`, directives of the http block (each line indented, ending in a line end)."""
        self.work = work
        self.lifetime_s = lifetime_s
        self.process = None
        os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
        tls_conf = ""
        if tls:
            self.site_conf = os.path.join(work, "site-tls.conf")
            with_tls_listen(site_conf, self.site_conf)
            tls_conf = TLS_CONF.format(cert=tls["cert"], key=tls["key"])
        else:
            self.site_conf = site_conf
        self.conf = os.path.join(work, "nginx.conf")
        with open(self.conf, "w") as f:
            f.write(CONF.format(work=work, site_conf=self.site_conf, log_format=LOG_FORMAT, user=user_directive(),
                                tls=tls_conf, extra=extra))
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
        """The requests logged after `mark`, as Request tuples (`ended` in seconds since the
        epoch)."""
        with open(self.log, "rb") as f:
            f.seek(mark)
            lines = f.read().decode("latin-1").splitlines()
        requests = []
        for line in lines:
            ended, conn, _count, port, protocol, cipher, reused, status, size, request = line.split(" ", 9)
            parts = request.strip('"').split(" ")
            target = parts[1] if len(parts) >= 2 else ""
            requests.append(Request(int(conn), int(status), int(size), target, float(ended), int(port), protocol,
                                    cipher, reused))
        return requests


def connect(tls_context, server_name):
    """A connection to 127.0.0.1: plain on port 80, or TLS on the TLS port with the
    certificate checked for `server_name`."""
    if tls_context is None:
        return socket.create_connection(("127.0.0.1", 80), timeout=10)
    plain = socket.create_connection(("127.0.0.1", TLS_PORT), timeout=10)
    try:
        return tls_context.wrap_socket(plain, server_hostname=server_name)
    except BaseException:
        plain.close()
        raise


def raw_exchange(request, tls_context=None, server_name="localhost"):
    """Sends raw request bytes to 127.0.0.1 and reads the answer to the close."""
    with connect(tls_context, server_name) as s:
        s.sendall(request)
        chunks = []
        while True:
            chunk = s.recv(65536)
            if not chunk:
                return b"".join(chunks)
            chunks.append(chunk)


def client_context(ca_file):
    """A client context trusting only `ca_file`, checking the name, TLS 1.2 or newer."""
    context = ssl.create_default_context(cafile=ca_file)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    return context


def check_tls_names(ca_file):
    """Problems, if any, in the TLS port's certificate: it must hold for localhost and for
    127.0.0.1 under the bench's authority."""
    problems = []
    for name in ("localhost", "127.0.0.1"):
        try:
            connect(client_context(ca_file), name).close()
        except (OSError, ssl.SSLError) as e:
            problems.append("TLS handshake for %s: %s" % (name, e))
    return problems


def check_cgi_like(listing_target, file_target, tls_context=None):
    """Problems, if any, in how the server answers compared with the CGI: every answer 200,
    no Last-Modified, no ETag, and no 304 even to a conditional request. With a TLS context,
    asks the TLS port."""
    problems = []
    for target in (listing_target, file_target):
        for extra in (b"", b"If-Modified-Since: Fri, 01 Jan 2100 00:00:00 GMT\r\nIf-None-Match: *\r\n"):
            answer = raw_exchange(b"GET " + target.encode() + b" HTTP/1.0\r\n" + extra + b"\r\n", tls_context)
            head = answer.split(b"\r\n\r\n", 1)[0].decode("latin-1").lower()
            status = head.split("\r\n", 1)[0]
            if " 200 " not in status + " ":
                problems.append("%s%s: %s" % (target, " (conditional)" if extra else "", status))
            for name in ("last-modified:", "etag:"):
                if "\r\n" + name in head:
                    problems.append("%s: answers with %s" % (target, name.rstrip(":")))
    return problems
