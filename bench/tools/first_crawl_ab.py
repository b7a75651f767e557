#!/usr/bin/python3
"""First crawls of two or more pelmor-cli builds beside the curl floor, interleaved: each
repetition runs the floor and every build once per module, in an order that rotates from one
repetition to the next, each crawl into a fresh mirror on the disk of the work folder and
checked against the site. Prints, per module and build, the median wall time, the median of
the per-repetition ratios to the floor, the extra time per file against the floor, and the
load average seen around the runs. Must run as (namespace) root inside a private network
namespace, like e2e.py.

  first_crawl_ab.py --work DIR --server pelmor-sample-server --cli A=PATH --cli B=PATH
                    [--modules small medium flat] [--reps 7] [--out ab.json]
"""
import argparse
import json
import os
import shutil
import statistics

import contenders
import e2e
import verify


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


def run_build(bench, cli, module, folder, tag, keep=False):
    """A first crawl into a fresh `folder`, checked against the site; the mirror is removed
    unless `keep`."""
    sample = contenders.run_pelmor(cli, e2e.fresh(folder), module, bench.logs, tag)
    problems = verify.check_pelmor(folder, bench.site.plan, module, 0, bench.site.root(0))
    if sample["rc"] != 0:
        problems.append("exit status %d" % sample["rc"])
    if problems:
        raise RuntimeError("%s on %s: %s" % (tag, module, "; ".join(problems[:3])))
    if not keep:
        # Ten mirrors of the flat site would fill a small disk.
        shutil.rmtree(folder)
    return sample


def run_interleaved(bench, builds, modules, reps, floor_targets, crawl, prefix):
    """Each repetition runs the curl floor (on floor_targets[module]) and crawl(name, cli,
    module, tag) of every build once per module, in an order that rotates from one repetition
    to the next. Returns {module: {name: [{wall_s, cpu_s, load, tail_s}]}}."""
    results = {}
    contestants = ["curl"] + [name for name, _ in builds]
    for rep in range(reps):
        order = contestants[rep % len(contestants):] + contestants[:rep % len(contestants)]
        for module in modules:
            runs = results.setdefault(module, {})
            for name in order:
                load = load_average()
                mark = bench.nginx.log_mark()
                tag = "%s-%s-%s-%d" % (prefix, module, name, rep)
                if name == "curl":
                    sample = contenders.run_curl(floor_targets[module], bench.logs, tag)
                else:
                    sample = crawl(name, dict(builds)[name], module, tag)
                requests = bench.nginx.requests_since(mark)
                # From the end of the last answer (nginx's clock) to the exit.
                tail = max(sample["ended"] - max(r.ended for r in requests), 0.0)
                runs.setdefault(name, []).append({"wall_s": sample["wall_s"], "cpu_s": sample["cpu_s"],
                                                  "load": load, "tail_s": tail})
    return results


def start_ab(doc, modules, reps):
    """Reads an A/B driver's command line (--work, --server, --cli NAME=PATH..., --modules,
    --reps, --out) and returns it, the builds as (name, path) and the bench, its nginx not
    started yet."""
    parser = argparse.ArgumentParser(description=doc)
    parser.add_argument("--work", required=True, help="holds site/ from gen_site.py")
    parser.add_argument("--server", required=True)
    parser.add_argument("--cli", action="append", required=True, help="NAME=PATH of a pelmor-cli")
    parser.add_argument("--modules", nargs="+", default=modules)
    parser.add_argument("--reps", type=int, default=reps)
    parser.add_argument("--out", default="")
    args = parser.parse_args()
    builds = [tuple(named.split("=", 1)) for named in args.cli]
    bench = e2e.Bench(argparse.Namespace(work=args.work, server=args.server, tls_modules=[]))
    return args, builds, bench


def finish_ab(results, bench, args):
    """Prints the report and, with --out, writes the results as JSON."""
    report(results, bench.site.plan, args.reps)
    if args.out:
        with open(args.out, "w") as f:
            json.dump(results, f, indent=1)


def main():
    args, builds, bench = start_ab(__doc__, ["small", "medium", "flat"], 7)
    bench.nginx.start()
    try:
        bench.probe()
        bench.site.switch(0)
        targets = {}
        for module in args.modules:
            # One unmeasured crawl warms the caches and gives the floor its requests.
            sample = run_build(bench, builds[0][1], module, os.path.join(args.work, "ab", module, "warm"), "warm")
            targets[module] = sample["targets"]
        results = run_interleaved(
            bench, builds, args.modules, args.reps, targets,
            lambda name, cli, module, tag: run_build(bench, cli, module, os.path.join(args.work, "ab", module, name), tag),
            "ab")
    finally:
        bench.nginx.stop()
    finish_ab(results, bench, args)


def report(results, plan, reps):
    """Per module and build: the median wall and CPU time, the median of the per-repetition
    ratios to the floor, the extra time per file against the floor, the time after the last
    answer."""
    for module, runs in results.items():
        files = len(plan[module]["files"])
        floor = [r["wall_s"] for r in runs["curl"]]
        loads = [r["load"] for name in runs for r in runs[name]]
        print("%s (%d files, %d reps, load %.1f-%.1f): curl median %.1f ms" % (
            module, files, reps, min(loads), max(loads), statistics.median(floor) * 1e3))
        for name, samples in runs.items():
            if name == "curl":
                continue
            walls = [r["wall_s"] for r in samples]
            ratios = sorted(w / f for w, f in zip(walls, floor))
            extra = statistics.median([(w - f) / files * 1e6 for w, f in zip(walls, floor)])
            print("  %-12s median %.1f ms (CPU %.1f ms)  ratio %.3f [%.3f - %.3f]  %+.2f us/file  tail %.1f ms" % (
                name, statistics.median(walls) * 1e3, statistics.median(r["cpu_s"] for r in samples) * 1e3,
                statistics.median(ratios), ratios[0], ratios[-1], extra,
                statistics.median(r["tail_s"] for r in samples) * 1e3))


if __name__ == "__main__":
    main()
