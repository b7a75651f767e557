#!/usr/bin/python3
"""A big listing on a slow link: one folder of many files served by nginx (gzip on, as a
server that compresses does) across the delayed link with a bandwidth cap, crawled a second
time (every file current: one request, the listing) by pelmor-cli with and without
--compressed, each run checked before it counts. Must run as root. Adds its results to the
JSON of delay_e2e.py under "compressed"."""
import argparse
import datetime
import json
import os
import shutil
import signal
import subprocess
import sys

import contenders
import delay_e2e
import delay_link
import nginx_ctl
import verify

SCRIPT = "/cgi-bin/viewcvs.cgi/"
PROCESS_LIMIT_S = 600
# nginx compresses the pages and every type the export gives files; at its default level
# (1), and for HTTP/1.0 requests too, which Pelmor sends without --keep-alive.
GZIP_CONF = """    gzip on;
    gzip_http_version 1.0;
    gzip_vary on;
    gzip_types text/plain text/x-csrc text/x-chdr text/x-c++src text/x-c++hdr text/css text/xml
               application/octet-stream;
"""
# name, pelmor-cli's arguments
ROWS = (("plain", []), ("compressed", ["--compressed"]))


def log(text):
    print("[delay] " + text, file=sys.stderr, flush=True)


class CompressedBench:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.module = args.module
        self.plan = json.load(open(os.path.join(self.work, "site-" + self.module, "plan.json")))
        self.site_root = os.path.join(self.work, "site-" + self.module, "s0")
        self.logs = os.path.join(self.work, "logs-compressed")
        os.makedirs(self.logs, exist_ok=True)
        live = os.path.join(self.work, "live-" + self.module)
        run = subprocess.run([args.server, "--root", self.site_root, "--write-static", live],
                             capture_output=True, text=True)
        if run.returncode != 0:
            raise RuntimeError("--write-static failed: " + run.stderr)
        self.site_conf = os.path.join(self.work, "nginx-site-compressed.conf")
        delay_e2e.listen_also_on(os.path.join(live, "nginx-site.conf"), self.site_conf, delay_link.SERVER_ADDRESS)
        self.mirror = os.path.join(self.work, "runs-compressed", "mirror")
        shutil.rmtree(self.mirror, ignore_errors=True)
        os.makedirs(self.mirror)

    def url(self, host):
        return "http://" + host + SCRIPT + self.module + "/"

    def first_crawl(self):
        """The mirror every timed crawl starts from, crawled over the server's own loopback."""
        out = os.path.join(self.logs, "first.out")
        sample = contenders.run_timed([self.args.cli, "--mirror-root", self.mirror, "--connections", "8",
                                       "--keep-alive", self.url("127.0.0.1")], out, out + ".err",
                                      timeout_s=PROCESS_LIMIT_S)
        problems = verify.check_pelmor(self.mirror, self.plan, self.module, 0, self.site_root)
        if sample["rc"] or problems:
            raise RuntimeError("the first crawl failed (exit status %d): %s" % (sample["rc"], "; ".join(problems[:3])))

    def second_crawl(self, name, extra, tag):
        """One timed crawl with every file current: its times, the listing's bytes as sent,
        and its problems."""
        out = os.path.join(self.logs, tag + ".out")
        mark = self.nginx.log_mark()
        sample = contenders.run_timed([self.args.cli, "--mirror-root", self.mirror] + extra +
                                      [self.url(delay_link.SERVER_ADDRESS)], out, out + ".err",
                                      timeout_s=PROCESS_LIMIT_S)
        sample.pop("ended")
        requests = self.nginx.requests_since(mark)
        listing = SCRIPT + self.module + "/"
        problems = ["%s answered %d" % (r.target, r.status) for r in requests if r.status != 200]
        if [r.target for r in requests] != [listing] or delay_e2e.pelmor_lines(out) != [listing]:
            problems.append("%s: asked for more than the listing" % name)
        if sample["rc"]:
            problems.append("%s: exit status %d" % (name, sample["rc"]))
        problems += verify.check_pelmor(self.mirror, self.plan, self.module, 0, self.site_root)
        sample["listing_bytes"] = requests[0].size if requests else None
        sample["problems"] = problems[:5]
        return sample

    def run(self):
        folder = os.path.join(self.work, "link-compressed")
        entry = {"rtt_ms": self.args.rtt, "bandwidth": self.args.bandwidth, "module": self.module,
                 "files": len(self.plan[self.module]["files"]), "reps": self.args.reps, "commit": self.args.commit,
                 "written": datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC"),
                 "crawls": {}}
        with delay_link.DelayedLink(self.args.name, folder, self.args.rtt, self.args.lifetime,
                                    bandwidth=self.args.bandwidth) as link:
            link.enter("server")
            self.nginx = nginx_ctl.Nginx(os.path.join(folder, "nginx"), self.site_conf, self.args.lifetime,
                                         extra=GZIP_CONF)
            try:
                self.nginx.start()
                self.first_crawl()
                link.enter("client")
                times = link.round_trips(80)
                median, problem = delay_link.check_round_trip(times, self.args.rtt)
                log("compressed: %d ms round trip asked, TCP connect takes %.2f ms" % (self.args.rtt, median))
                if problem:
                    raise RuntimeError(problem)
                entry["connect_ms"] = times
                for rep in range(self.args.reps):
                    log("compressed: repetition %d of %d" % (rep + 1, self.args.reps))
                    for name, extra in ROWS:
                        entry["crawls"].setdefault(name, []).append(
                            self.second_crawl(name, extra, "%s-%d" % (name, rep)))
            finally:
                self.nginx.stop()
        results = json.load(open(self.args.out)) if os.path.exists(self.args.out) else {}
        results["compressed"] = entry
        with open(self.args.out, "w") as f:
            json.dump(results, f, indent=1)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--work", required=True, help="holds site-MODULE/ from gen_site.py")
    parser.add_argument("--cli", required=True)
    parser.add_argument("--server", required=True, help="pelmor-sample-server")
    parser.add_argument("--module", default="wide")
    parser.add_argument("--rtt", type=int, default=20, help="round trip in ms")
    parser.add_argument("--bandwidth", default="256K", help="wirefilter -b: bytes a second each way")
    parser.add_argument("--reps", type=int, default=3)
    parser.add_argument("--commit", default="")
    parser.add_argument("--name", required=True, help="prefix of the two network namespaces")
    parser.add_argument("--lifetime", type=int, default=1800, help="time limit of every server process, s")
    parser.add_argument("--out", required=True, help="the delayed-link JSON, added to")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(128 + signal.SIGTERM))
    CompressedBench(args).run()


if __name__ == "__main__":
    main()
