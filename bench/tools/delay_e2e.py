#!/usr/bin/python3
"""The delayed-link benchmark: one module served by nginx in one network namespace, crawled
from another across a link with a fixed round trip (delay_link.py), by pelmor-cli (one
connection, and with --connections / --keep-alive once it has them), wget -r -N, the curl
floor and the two references of fanout.py; first crawl and second crawl, each result
checked against the site before it counts. Must run as root. Writes the results as JSON."""
import argparse
import datetime
import json
import os
import re
import shutil
import signal
import subprocess
import sys

import contenders
import delay_link
import fanout
import nginx_ctl
import verify

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = "/cgi-bin/viewcvs.cgi/"
PROCESS_LIMIT_S = 600
PARALLEL = 8
RUNS = (1, 2)
# Pelmor's rows: name, arguments, the options they need.
PELMOR_ROWS = (
    ("pelmor", [], ()),
    ("pelmor-c4", ["--connections", "4"], ("--connections",)),
    ("pelmor-c8", ["--connections", "8"], ("--connections",)),
    ("pelmor-ka", ["--keep-alive"], ("--keep-alive",)),
    ("pelmor-c4-ka", ["--connections", "4", "--keep-alive"], ("--connections", "--keep-alive")),
    ("pelmor-c8-ka", ["--connections", "8", "--keep-alive"], ("--connections", "--keep-alive")),
)


def log(text):
    print("[delay] " + text, file=sys.stderr, flush=True)


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def options_of(cli):
    """The long options pelmor-cli --help names, as a set."""
    text = subprocess.run([cli, "--help"], capture_output=True, text=True).stdout
    return set(re.findall(r"(?<![\w-])(--[a-z][a-z-]*)", text))


def listen_also_on(site_conf, out, address):
    """Writes to `out` the export's server block listening on address:80 besides
    127.0.0.1:80; raises RuntimeError when the block does not listen on 127.0.0.1:80 once."""
    plain = "    listen 127.0.0.1:80;\n"
    with open(site_conf) as f:
        text = f.read()
    if text.count(plain) != 1:
        raise RuntimeError("%s does not listen on 127.0.0.1:80 exactly once" % site_conf)
    with open(out, "w") as f:
        f.write(text.replace(plain, plain + "    listen %s:80;\n" % address))


def pelmor_lines(out):
    with open(out, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    return [line[3:] for line in lines if line.startswith(">> ")]


def floor_config(base, targets):
    """curl -0 fetching every target in turn, a connection each, bodies to /dev/null, one
    status and size line per transfer."""
    lines = ["--http1.0", "--silent", "--globoff", "--path-as-is",
             '--write-out "%{http_code} %{size_download}\\n"']
    for target in targets:
        lines.append('url = "%s"' % (base + target).replace("\\", "\\\\").replace('"', '\\"'))
        lines.append('output = "/dev/null"')
    return "\n".join(lines) + "\n"


def wget_accept_regex(base, module):
    """The module's listings (paths ending in "/") and its revision links, nothing else."""
    start = "^" + re.escape(base + SCRIPT + module + "/")
    return start + "(([^?]*/)?|[^?]*\\?rev=[0-9.]+&content-type=text/vnd\\.viewcvs-markup)$"


def order_problems(targets, result):
    """A target started before the listing that names it had been read."""
    index = {t: i for i, t in enumerate(targets)}
    problems = []
    for i, target in enumerate(targets):
        parent = index.get(fanout.parent_of(target))
        if parent is not None and parent != i and result["started"][i] < result["ended"][parent]:
            problems.append("%s started before its listing was read" % target)
    return problems[:5]


class DelayBench:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.base = "http://" + delay_link.SERVER_ADDRESS
        self.module = args.module
        self.plan = json.load(open(os.path.join(self.work, "site", "plan.json")))
        self.site_root = os.path.join(self.work, "site", "s0")
        self.logs = fresh(os.path.join(self.work, "logs"))
        self.options = options_of(args.cli)
        self.results = {"rtts": {}, "options": sorted(self.options & {"--connections", "--keep-alive"})}
        self.export()

    def export(self):
        live = os.path.join(self.work, "live")
        run = subprocess.run([self.args.server, "--root", self.site_root, "--write-static", live],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("--write-static failed: " + run.stderr)
        self.site_conf = os.path.join(self.work, "nginx-site-delay.conf")
        listen_also_on(os.path.join(live, "nginx-site.conf"), self.site_conf, delay_link.SERVER_ADDRESS)

    def url(self):
        return self.base + SCRIPT + self.module + "/"

    # Each contender returns its sample: times, the nginx requests it made, and problems.
    def timed(self, argv, tag):
        out = os.path.join(self.logs, tag + ".out")
        mark = self.nginx.log_mark()
        sample = contenders.run_timed(argv, out, out + ".err", timeout_s=PROCESS_LIMIT_S)
        sample.pop("ended")
        requests = self.nginx.requests_since(mark)
        sample["requests"] = len(requests)
        sample["connections"] = len({r[0] for r in requests})
        sample["problems"] = ["%s answered %d" % (r[3], r[1]) for r in requests if r[1] != 200][:5]
        if sample["rc"]:
            sample["problems"].append("exit status %d" % sample["rc"])
        return sample, out, requests

    def pelmor(self, name, extra, folder, run, tag, wanted_targets):
        sample, out, requests = self.timed([self.args.cli, "--mirror-root", folder] + extra + [self.url()], tag)
        targets = pelmor_lines(out)
        problems = sample["problems"]
        problems += verify.check_pelmor(folder, self.plan, self.module, 0, self.site_root)
        files = None if run == 1 else []
        wanted = verify.expected_targets(self.plan, self.module, 0, files)
        if sorted(t for t in targets if "?" in t) != wanted:
            problems.append("%s: requested other file targets than the %d expected" % (name, len(wanted)))
        if sorted(r[3] for r in requests) != sorted(targets):
            problems.append("%s: nginx saw other requests than the log shows" % name)
        if wanted_targets is not None and sorted(targets) != sorted(wanted_targets):
            problems.append("%s: other requests than with one connection" % name)
        connections = int(extra[extra.index("--connections") + 1]) if "--connections" in extra else 1
        if "--keep-alive" in extra:
            if sample["connections"] > connections:
                problems.append("%s: %d connections" % (name, sample["connections"]))
            if sample["requests"] > connections and sample["connections"] >= sample["requests"]:
                problems.append("%s: no connection was reused" % name)
        elif sample["connections"] != sample["requests"]:
            problems.append("%s: a connection was reused without --keep-alive" % name)
        return sample, targets

    def floor(self, targets, tag):
        config = os.path.join(self.logs, tag + ".curlrc")
        with open(config, "w") as f:
            f.write(floor_config(self.base, targets))
        sample, out, requests = self.timed(["curl", "--config", config], tag)
        with open(out) as f:
            sample["transfers"] = [tuple(int(x) for x in line.split()) for line in f.read().splitlines()]
        sample["problems"] += verify.check_curl(sample, targets, self.plan, self.module, 0)
        sample.pop("transfers")
        self.same_requests(sample, requests, targets, "curl")
        if sample["connections"] != sample["requests"]:
            sample["problems"].append("curl: connections were reused")
        return sample

    def reference(self, mode, targets, tag):
        listing = os.path.join(self.logs, tag + ".targets")
        with open(listing, "w") as f:
            f.write("".join(t + "\n" for t in targets))
        result_path = os.path.join(self.logs, tag + ".json")
        argv = ["/usr/bin/python3", os.path.join(HERE, "fanout.py"), "--base", self.base, "--targets", listing,
                "--parallel", str(PARALLEL), "--mode", mode, "--out", result_path]
        sample, _out, requests = self.timed(argv, tag)
        if not os.path.exists(result_path):
            sample["problems"].append("fanout.py wrote no result")
            return sample
        with open(result_path) as f:
            result = json.load(f)
        sample["span_s"] = result["span_s"]
        sample["transfers"] = result["transfers"]
        sample["problems"] += verify.check_curl(sample, targets, self.plan, self.module, 0)
        sample.pop("transfers")
        sample["problems"] += order_problems(targets, result)
        self.same_requests(sample, requests, targets, mode)
        if mode == "fresh" and sample["connections"] != sample["requests"]:
            sample["problems"].append("fresh: connections were reused")
        if mode == "persistent" and sample["connections"] > PARALLEL:
            sample["problems"].append("persistent: %d connections" % sample["connections"])
        return sample

    def wget(self, folder, tag):
        argv = ["wget", "-nv", "-r", "-N", "-np", "-l", "inf", "-e", "robots=off",
                "--accept-regex", wget_accept_regex(self.base, self.module), "-P", folder, self.url()]
        sample, _out, _requests = self.timed(argv, tag)
        sample["problems"] += verify.check_wget(folder, self.plan, self.module, 0, self.site_root,
                                                host=delay_link.SERVER_ADDRESS)
        return sample

    @staticmethod
    def same_requests(sample, requests, targets, name):
        if sorted(r[3] for r in requests) != sorted(targets):
            sample["problems"].append("%s: nginx saw other requests than the targets" % name)

    def repetition(self, crawls, rep, rtt):
        """Every contender's first crawl, then every one's second, each in a folder of its own;
        the floor and the references send the targets of Pelmor's one-connection run."""
        names = [row[0] for row in PELMOR_ROWS] + ["wget"]
        folders = {name: fresh(os.path.join(self.work, "runs", name)) for name in names}
        for run in RUNS:
            def add(name, sample):
                crawls.setdefault(name, {}).setdefault(str(run), []).append(sample)

            def tag(name):
                return "%d-%s-%d-%d" % (rtt, name, run, rep)
            sample, targets = self.pelmor("pelmor", [], folders["pelmor"], run, tag("pelmor"), None)
            add("pelmor", sample)
            add("curl", self.floor(targets, tag("curl")))
            for mode in ("fresh", "persistent"):
                add(mode, self.reference(mode, targets, tag(mode)))
            add("wget", self.wget(folders["wget"], tag("wget")))
            for name, extra, needs in PELMOR_ROWS[1:]:
                missing = [o for o in needs if o not in self.options]
                if missing:
                    add(name, {"not_built": "pelmor-cli --help lists no " + " and no ".join(missing)})
                else:
                    add(name, self.pelmor(name, extra, folders[name], run, tag(name), targets)[0])

    def one_rtt(self, rtt):
        folder = os.path.join(self.work, "link-%d" % rtt)
        entry = {"crawls": {}}
        with delay_link.DelayedLink(self.args.name, folder, rtt, self.args.lifetime) as link:
            link.enter("server")
            self.nginx = nginx_ctl.Nginx(os.path.join(folder, "nginx"), self.site_conf, self.args.lifetime)
            try:
                self.nginx.start()
                rel, file = sorted(self.plan[self.module]["files"].items())[0]
                problems = nginx_ctl.check_cgi_like(SCRIPT + self.module + "/", verify.file_target(rel, file["rev0"]))
                if problems:
                    raise RuntimeError("nginx does not answer like the CGI: " + "; ".join(problems))
                link.enter("client")
                times = link.round_trips(80)
                median, problem = delay_link.check_round_trip(times, rtt)
                log("%d ms round trip asked, TCP connect takes %.2f ms (median of %d)" % (rtt, median, len(times)))
                if problem:
                    raise RuntimeError(problem)
                entry["connect_ms"] = times
                for rep in range(self.args.reps):
                    log("%d ms: repetition %d of %d" % (rtt, rep + 1, self.args.reps))
                    self.repetition(entry["crawls"], rep, rtt)
            finally:
                self.nginx.stop()
        self.nginx_version = self.nginx.version()
        return entry

    def run(self):
        for rtt in self.args.rtts:
            self.results["rtts"][str(rtt)] = self.one_rtt(rtt)
        entry = self.plan[self.module]
        self.results["settings"] = {
            "mode": self.args.mode, "reps": self.args.reps, "module": self.module, "parallel": PARALLEL,
            "dirs": len(entry["dirs"]), "files": len(entry["files"]),
            "bytes": sum(e["size0"] for e in entry["files"].values()),
            "written": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
            "commit": self.args.commit}
        self.results["versions"] = {"nginx": self.nginx_version,
                                    "wget": contenders.tool_version(["wget", "--version"]),
                                    "curl": contenders.tool_version(["curl", "--version"]),
                                    "pycurl": fanout.pycurl.version}
        with open(self.args.out, "w") as f:
            json.dump(self.results, f, indent=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--work", required=True, help="holds site/ from gen_site.py; everything goes here")
    parser.add_argument("--cli", required=True)
    parser.add_argument("--server", required=True, help="pelmor-sample-server")
    parser.add_argument("--module", default="small")
    parser.add_argument("--rtts", type=int, nargs="+", default=[20, 100], help="round trips in ms")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--mode", default="full")
    parser.add_argument("--commit", default="")
    parser.add_argument("--name", required=True, help="prefix of the two network namespaces")
    parser.add_argument("--lifetime", type=int, default=1800, help="time limit of every server process, s")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    # Stopped from outside, it still takes the link down on its way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    DelayBench(args).run()


if __name__ == "__main__":
    main()
