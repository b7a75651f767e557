#!/usr/bin/python3
"""The end-to-end benchmark: Pelmor, wget and the curl floor crawling the same modules
from one nginx, three runs each (first crawl, nothing changed, 1% changed), checked
before they count; on the TLS modules Pelmor and the curl floor over TLS as well (first
and second crawl); then pelmor-cli downloading big files, and the window's crawl.
Must run as (namespace) root inside a private network namespace. Writes results.json."""
import argparse
import json
import os
import shutil
import subprocess
import sys
import time

import contenders
import nginx_ctl
import syscalls
import tls_ca
import verify
import window_crawl

SERVER_LIFETIME_S = 1800


def log(text):
    print("[bench] " + text, file=sys.stderr, flush=True)


class Site:
    """The two exported states of the generated site, switched under nginx by one symlink."""

    def __init__(self, work, server):
        self.work = work
        self.plan = json.load(open(os.path.join(work, "site", "plan.json")))
        self.live = os.path.join(work, "live")
        for state in (0, 1):
            self.export(server, state)

    def root(self, state):
        return os.path.join(self.work, "site", "s%d" % state)

    def export(self, server, state):
        folder = os.path.join(self.work, "export-s%d" % state)
        os.makedirs(folder)
        self.switch(state)
        run = subprocess.run([server, "--root", self.root(state), "--write-static", self.live],
                             capture_output=True, text=True)
        conf = os.path.join(self.live, "nginx-site.conf")
        if run.returncode != 0:
            raise RuntimeError("--write-static failed: " + run.stderr)
        if not os.path.exists(conf) or os.path.getsize(conf) == 0:
            raise RuntimeError("--write-static wrote no nginx server block (%s is empty)" % conf)
        self.warm(folder)

    def switch(self, state):
        temporary = self.live + ".new"
        os.symlink("export-s%d" % state, temporary)
        os.replace(temporary, self.live)

    @staticmethod
    def warm(folder):
        """Reads every exported file once, so no contender pays for a cold page cache."""
        for dirpath, _dirs, files in os.walk(folder):
            for name in files:
                with open(os.path.join(dirpath, name), "rb") as f:
                    while f.read(1 << 20):
                        pass


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def transport_problems(requests, tls):
    """Every request on the port of its transport; over TLS, each connection with a full
    handshake of its own, as Pelmor makes them."""
    port = nginx_ctl.TLS_PORT if tls else 80
    counts = [("%d requests came on another port than " + str(port), sum(r.port != port for r in requests))]
    if tls:
        counts += [("%d requests came without TLS", sum(r.protocol == "-" for r in requests)),
                   ("%d TLS sessions were resumed", sum(r.reused == "r" for r in requests))]
    return [text % n for text, n in counts if n]


def record(sample, requests, problems, tls=False):
    problems = problems + transport_problems(requests, tls)
    if tls:
        sample["tls"] = ", ".join(sorted({"%s %s" % (r.protocol, r.cipher) for r in requests}))
    sample["requests"] = len(requests)
    sample["connections"] = len({r.conn for r in requests})
    # From the end of the last answer (nginx's clock, in milliseconds) to the exit.
    ended = sample.pop("ended")
    sample["tail_s"] = max(ended - max(r.ended for r in requests), 0.0) if requests else None
    sample["listing_bytes"] = sum(r.size for r in requests if "?" not in r.target)
    sample["file_bytes"] = sum(r.size for r in requests if "?" in r.target)
    sample["problems"] = problems + ["%s answered %d" % (r.target, r.status) for r in requests if r.status != 200][:5]
    if sample.get("rc"):
        sample["problems"].append("exit status %d" % sample["rc"])
    return sample


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = args.work
        self.logs = fresh(os.path.join(self.work, "logs"))
        self.site = Site(self.work, args.server)
        # Made at every run, never kept: the authority the TLS contenders are told to trust.
        self.tls = tls_ca.make(os.path.join(self.work, "tls")) if args.tls_modules else None
        self.nginx = nginx_ctl.Nginx(os.path.join(self.work, "nginx"),
                                     os.path.join(self.site.live, "nginx-site.conf"), SERVER_LIFETIME_S, self.tls)
        self.results = {"crawls": {}, "downloads": {}, "window": None}

    def sample_list(self, module, contender, run):
        runs = self.results["crawls"].setdefault(module, {}).setdefault(contender, {})
        return runs.setdefault(str(run), [])

    def probe(self):
        plan = self.site.plan
        module = next(iter(plan))
        rel, entry = sorted(plan[module]["files"].items())[0]
        targets = (contenders.SCRIPT + module + "/", verify.file_target(rel, entry["rev0"]))
        problems = nginx_ctl.check_cgi_like(*targets)
        if self.tls:
            problems += nginx_ctl.check_tls_names(self.tls["ca"])
            problems += ["over TLS, " + p for p in
                         nginx_ctl.check_cgi_like(*targets, nginx_ctl.client_context(self.tls["ca"]))]
        if problems:
            raise RuntimeError("nginx does not answer like the CGI: " + "; ".join(problems))

    def pelmor(self, module, run, state, folder, rep, tls=False):
        """One crawl by pelmor-cli, checked; returns the targets it requested."""
        contender = "pelmor-tls" if tls else "pelmor"
        mark = self.nginx.log_mark()
        tag = "%s-%s-%d-%d" % (module, contender, run, rep)
        sample = contenders.run_pelmor(self.args.cli, folder, module, self.logs, tag, self.tls["ca"] if tls else None)
        requests = self.nginx.requests_since(mark)
        problems = verify.check_pelmor(folder, self.site.plan, module, state, self.site.root(state))
        files = self.site.plan[module]["files"]
        fetched = {0: None, 1: [], 2: [p for p, e in files.items() if e["rev1"] != e["rev0"]]}[run - 1]
        wanted = verify.expected_targets(self.site.plan, module, state, fetched)
        asked = sorted(t for t in sample["targets"] if "?" in t)
        if asked != wanted:
            problems.append("pelmor: requested %d file targets, expected exactly %d" % (len(asked), len(wanted)))
        if sorted(r.target for r in requests) != sorted(sample["targets"]):
            problems.append("pelmor: nginx saw other requests than the log shows")
        sample["fetched"] = len(asked)
        sample["skipped_count"] = len(sample["skipped"])
        targets = sample.pop("targets")
        sample.pop("skipped")
        self.sample_list(module, contender, run).append(record(sample, requests, problems, tls))
        return targets

    def curl(self, module, run, state, targets, rep, tls=False):
        """The floor: curl sending the same targets, one connection each, checked."""
        contender = "curl-tls" if tls else "curl"
        mark = self.nginx.log_mark()
        sample = contenders.run_curl(targets, self.logs, "%s-%s-%d-%d" % (module, contender, run, rep),
                                     self.tls["ca"] if tls else None)
        requests = self.nginx.requests_since(mark)
        problems = verify.check_curl(sample, targets, self.site.plan, module, state)
        if len({r.conn for r in requests}) != len(requests):
            problems.append("curl: connections were reused")
        sample.pop("transfers")
        self.sample_list(module, contender, run).append(record(sample, requests, problems, tls))

    def wget(self, module, run, state, folder, rep):
        mark = self.nginx.log_mark()
        sample = contenders.run_wget(folder, module, self.logs, "%s-wget-%d-%d" % (module, run, rep))
        requests = self.nginx.requests_since(mark)
        problems = verify.check_wget(folder, self.site.plan, module, state, self.site.root(state))
        self.sample_list(module, "wget", run).append(record(sample, requests, problems))

    def crawl_runs(self, module, runs, state, rep):
        tls = module in self.args.tls_modules
        names = ("pelmor", "wget", "pelmor-tls") if tls else ("pelmor", "wget")
        folders = {c: os.path.join(self.work, "runs", module, c) for c in names}
        if 1 in runs:
            for folder in folders.values():
                fresh(folder)
        for run in runs:
            targets = self.pelmor(module, run, state, folders["pelmor"], rep)
            self.curl(module, run, state, targets, rep)
            if tls and run in (1, 2):
                targets = self.pelmor(module, run, state, folders["pelmor-tls"], rep, tls=True)
                self.curl(module, run, state, targets, rep, tls=True)
            self.wget(module, run, state, folders["wget"], rep)

    def module_reps(self):
        """Repetitions of each module's crawls: --reps, or more where --module-reps says."""
        reps = {m: self.args.reps for m in self.args.modules}
        for entry in self.args.module_reps:
            module, count = entry.split("=")
            reps[module] = int(count)
        return reps

    def crawls(self):
        reps = self.module_reps()
        total = max(reps.values())
        for rep in range(total):
            log("crawl repetition %d of %d" % (rep + 1, total))
            # A module with fewer repetitions sits out the last ones.
            modules = [m for m in self.args.modules if rep < reps[m]]
            self.site.switch(0)
            for module in modules:
                self.crawl_runs(module, (1, 2), 0, rep)
            self.site.switch(1)
            for module in modules:
                self.crawl_runs(module, (3,), 1, rep)

    # The big downloads: pelmor-cli with one connection and with eight (the listing and the
    # file on two of them, each connection with its own buffers), and the curl floor.
    PELMOR_DOWNLOADS = (("pelmor", ()), ("pelmor-8", ("--connections", "8")))

    def downloads(self):
        self.site.switch(0)
        for module in self.args.big:
            log("download of " + module)
            folder = os.path.join(self.work, "runs", module, "pelmor")
            size = next(iter(self.site.plan[module]["files"].values()))["size0"]
            runs = self.results["downloads"].setdefault(module, {"size": size})
            for rep in range(self.args.big_reps):
                for contender, options in self.PELMOR_DOWNLOADS:
                    targets = self.download(module, contender, options, folder, size, rep)
                mark = self.nginx.log_mark()
                sample = contenders.run_curl(targets, self.logs, "%s-curl-%d" % (module, rep))
                requests = self.nginx.requests_since(mark)
                problems = verify.check_curl(sample, targets, self.site.plan, module, 0)
                sample.pop("transfers")
                runs.setdefault("curl", []).append(record(sample, requests, problems))

    def download(self, module, contender, options, folder, size, rep):
        """One pelmor-cli download of the big module into a fresh folder; its targets."""
        mark = self.nginx.log_mark()
        tag = "%s-%s-%d" % (module, contender, rep)
        sample = contenders.run_pelmor(self.args.cli, fresh(folder), module, self.logs, tag, options=options)
        targets = sample.pop("targets")
        sample.pop("skipped")
        requests = self.nginx.requests_since(mark)
        problems = verify.check_pelmor(folder, self.site.plan, module, 0, self.site.root(0))
        sample["bytes"] = size
        self.results["downloads"][module].setdefault(contender, []).append(record(sample, requests, problems))
        shutil.rmtree(folder)
        return targets

    def profile(self):
        module = self.args.profile_module
        if module:
            log("syscall profile of " + module)
            self.site.switch(0)
            self.results["syscalls"] = syscalls.profile(self.args.cli, module, self.work, self.logs)

    def window(self):
        self.site.switch(0)
        self.results["window"] = window_crawl.compare(self.args, self.site, self.nginx, self.logs)

    def run(self):
        started = time.time()
        self.nginx.start()
        try:
            self.probe()
            self.crawls()
            self.downloads()
            self.profile()
            self.window()
        finally:
            self.nginx.stop()
        self.results["versions"] = {
            "nginx": self.nginx.version(),
            "wget": contenders.tool_version(["wget", "--version"]),
            "curl": contenders.tool_version(["curl", "--version"]),
        }
        # Which run these figures come from, for whoever reads them without RESULTS.md.
        self.results["run"] = {"commit": self.args.commit, "mode": self.args.mode,
                               "started": utc_text(started), "ended": utc_text(time.time())}
        self.results["settings"] = {"reps": self.args.reps, "module_reps": self.module_reps(),
                                    "big_reps": self.args.big_reps,
                                    "modules": self.args.modules, "big": self.args.big,
                                    "tls_modules": self.args.tls_modules,
                                    "shapes": {m: self.shape(m) for m in self.args.modules}}
        with open(self.args.out, "w") as f:
            json.dump(self.results, f, indent=1)

    def shape(self, module):
        entry = self.site.plan[module]
        files = entry["files"]
        return {"dirs": len(entry["dirs"]), "files": len(files),
                "bytes": sum(e["size0"] for e in files.values()),
                "changed": sum(e["rev1"] != e["rev0"] for e in files.values())}


def utc_text(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime(seconds))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--work", required=True, help="holds site/ from gen_site.py; everything goes here")
    parser.add_argument("--cli", required=True)
    parser.add_argument("--server", required=True, help="pelmor-sample-server")
    parser.add_argument("--window", default="", help="the pelmor window binary, if built")
    parser.add_argument("--modules", nargs="+", required=True)
    parser.add_argument("--big", nargs="*", default=[])
    parser.add_argument("--tls-modules", nargs="*", default=[],
                        help="modules crawled over TLS as well (first and second crawl), by Pelmor and curl")
    parser.add_argument("--window-module", default="flat")
    parser.add_argument("--profile-module", default="medium", help="'' for no syscall profile")
    parser.add_argument("--reps", type=int, default=5)
    parser.add_argument("--module-reps", nargs="*", default=[], metavar="MODULE=N",
                        help="repetitions of one module's crawls instead of --reps")
    parser.add_argument("--big-reps", type=int, default=3)
    parser.add_argument("--out", required=True)
    parser.add_argument("--commit", required=True, help="the commit of the tree as it was built")
    parser.add_argument("--mode", default="full", help="full or quick, as run.sh was asked")
    args = parser.parse_args()
    Bench(args).run()


if __name__ == "__main__":
    main()
