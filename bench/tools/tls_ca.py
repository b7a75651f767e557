"""A certificate authority of the benchmark's own and a server certificate it signs for
localhost and 127.0.0.1, made with the openssl command in the work folder at each run.
P-256 keys, as the tests' authority uses; valid for a week from now."""
import os
import subprocess

OPENSSL = "/usr/bin/openssl"
DAYS = "7"
SERVER_EXTENSIONS = """basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1
"""


def openssl(args, folder):
    run = subprocess.run([OPENSSL] + args, cwd=folder, capture_output=True, text=True)
    if run.returncode != 0:
        raise RuntimeError("openssl %s failed:\n%s" % (args[0], run.stderr))


def make(folder):
    """Writes the authority and the server's certificate and key into `folder` (made new);
    returns {"ca": ..., "cert": ..., "key": ...}, absolute paths. Raises RuntimeError when
    openssl fails."""
    os.makedirs(folder)
    key_options = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    openssl(["req", "-x509", "-new"] + key_options + [
        "-keyout", "ca.key", "-out", "ca.pem", "-days", DAYS, "-subj", "/CN=Pelmor benchmark authority",
        "-addext", "basicConstraints = critical, CA:TRUE",
        "-addext", "keyUsage = critical, keyCertSign, cRLSign"], folder)
    openssl(["req", "-new"] + key_options + ["-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost"],
            folder)
    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write(SERVER_EXTENSIONS)
    openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-set_serial", "2",
             "-days", DAYS, "-extfile", "server.ext", "-out", "server.pem"], folder)
    return {name: os.path.join(os.path.abspath(folder), file)
            for name, file in (("ca", "ca.pem"), ("cert", "server.pem"), ("key", "server.key"))}
