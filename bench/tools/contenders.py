"""The clients the benchmark compares, each run as one process under GNU time: wall time
around it, user and system time from its rusage, peak resident memory from time's %M."""
import os
import subprocess
import threading
import time

GNU_TIME = "/usr/bin/time"
HOST = "http://127.0.0.1"
# Over TLS the name the certificate is made for, as a user would write it.
TLS_HOST = "https://localhost"
SCRIPT = "/cgi-bin/viewcvs.cgi/"


def run_timed(argv, out_path, err_path, env=None, timeout_s=900):
    """Runs argv once every earlier write is on the disk; returns wall_s, cpu_s (user+sys),
    rss_kib and rc. The process is killed after timeout_s and the run then fails."""
    rss_path = out_path + ".rss"
    # A client that syncs its writes (Pelmor) would otherwise also wait for the writeback of
    # what the client before it wrote and never synced (wget's rewritten mirror, the sites'
    # generation): each run starts on a quiet disk, outside its clock.
    os.sync()
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        start = time.perf_counter()
        process = subprocess.Popen([GNU_TIME, "-f", "%M", "-o", rss_path] + argv, stdout=out, stderr=err,
                                   stdin=subprocess.DEVNULL, env=env)
        watchdog = threading.Timer(timeout_s, process.kill)
        # A driver stopped during a run must not wait for the timer to exit.
        watchdog.daemon = True
        watchdog.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - start
        ended = time.time()
        watchdog.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    with open(rss_path) as f:
        lines = [line for line in f.read().split() if line.isdigit()]
    return {"wall_s": wall, "cpu_s": usage.ru_utime + usage.ru_stime, "user_s": usage.ru_utime,
            "sys_s": usage.ru_stime, "rss_kib": int(lines[-1]) if lines else 0, "rc": process.returncode,
            "ended": ended}


def module_url(module, tls=False):
    return (TLS_HOST if tls else HOST) + SCRIPT + module + "/"


def run_pelmor(cli, mirror_root, module, log_dir, tag, ca_file=None, env=None, options=()):
    """pelmor-cli's crawl of the module, with `options` before the source; over TLS to
    localhost, trusting ca_file, when one is given."""
    out = os.path.join(log_dir, tag + ".out")
    tls = ["--ca-file", ca_file] if ca_file else []
    result = run_timed([cli, "--mirror-root", mirror_root] + tls + list(options) + [module_url(module, bool(ca_file))],
                       out, out + ".err", env=env)
    with open(out, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    result["targets"] = [line[3:] for line in lines if line.startswith(">> ")]
    result["skipped"] = [line[3:] for line in lines if line.startswith("-- ")]
    return result


def wget_accept_regex(module):
    """The module's listings (paths ending in "/") and its revision links, nothing else."""
    base = "^http://127\\.0\\.0\\.1/cgi-bin/viewcvs\\.cgi/" + module + "/"
    return base + "(([^?]*/)?|[^?]*\\?rev=[0-9.]+&content-type=text/vnd\\.viewcvs-markup)$"


def run_wget(mirror_root, module, log_dir, tag):
    out = os.path.join(log_dir, tag + ".out")
    argv = ["wget", "-nv", "-r", "-N", "-np", "-l", "inf", "-e", "robots=off",
            "--accept-regex", wget_accept_regex(module), "-P", mirror_root, module_url(module)]
    return run_timed(argv, out, out + ".err")


def config_quote(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def curl_config(targets, ca_file=None):
    """A curl config that fetches every target in turn over HTTP/1.0, bodies to /dev/null,
    one status and size line per transfer on stdout. With ca_file, over TLS to localhost
    trusting that authority, and with a full handshake on every connection, as Pelmor makes:
    no session of an earlier connection is resumed."""
    lines = ["--http1.0", "--silent", "--globoff", "--path-as-is",
             '--write-out "%{http_code} %{size_download}\\n"']
    if ca_file:
        lines += ["--cacert " + config_quote(ca_file), "--no-sessionid"]
    host = TLS_HOST if ca_file else HOST
    for target in targets:
        lines.append("url = " + config_quote(host + target))
        lines.append('output = "/dev/null"')
    return "\n".join(lines) + "\n"


def run_curl(targets, log_dir, tag, ca_file=None):
    config = os.path.join(log_dir, tag + ".curlrc")
    with open(config, "w") as f:
        f.write(curl_config(targets, ca_file))
    out = os.path.join(log_dir, tag + ".out")
    result = run_timed(["curl", "--config", config], out, out + ".err")
    with open(out) as f:
        result["transfers"] = [tuple(int(x) for x in line.split()) for line in f.read().splitlines()]
    return result


def tool_version(argv):
    out = subprocess.run(argv, capture_output=True, text=True)
    return (out.stdout or out.stderr).splitlines()[0].strip()
