#!/usr/bin/python3
"""Second crawls (nothing changed since the first) of two or more pelmor-cli builds beside
the curl floor, interleaved: each build first crawls each module once into a mirror of its
own, then every repetition runs the floor (the listing requests of a second crawl) and a
second crawl of every build into its mirror, in an order that rotates from one repetition to
the next. Each second crawl must ask for the listings alone and log every file as current.
Prints, per module and build, the median wall and CPU time, the median of the per-repetition
ratios to the floor, the extra time per file against the floor, the time after the last
answer, and the load average seen around the runs. Must run as (namespace) root inside a
private network namespace, like e2e.py.

  second_crawl_ab.py --work DIR --server pelmor-sample-server --cli A=PATH --cli B=PATH
                     [--modules medium flat] [--reps 10] [--out ab.json]
"""
import os
import shutil

import contenders
import e2e
import first_crawl_ab


def second_crawl(bench, cli, module, folder, tag, listings):
    sample = contenders.run_pelmor(cli, folder, module, bench.logs, tag)
    files = len(bench.site.plan[module]["files"])
    problems = []
    if sample["rc"] != 0:
        problems.append("exit status %d" % sample["rc"])
    if sample["targets"] != listings:
        problems.append("asked for %d targets, not the %d listings" % (len(sample["targets"]), len(listings)))
    if len(sample["skipped"]) != files:
        problems.append("%d files current, not %d" % (len(sample["skipped"]), files))
    if problems:
        raise RuntimeError("%s on %s: %s" % (tag, module, "; ".join(problems)))
    return sample


def main():
    args, builds, bench = first_crawl_ab.start_ab(__doc__, ["medium", "flat"], 10)
    bench.nginx.start()
    try:
        bench.probe()
        bench.site.switch(0)
        listings = {}
        mirrors = {}
        for module in args.modules:
            for name, cli in builds:
                folder = os.path.join(args.work, "ab2", module, name)
                first_crawl_ab.run_build(bench, cli, module, folder, "first-%s-%s" % (module, name), keep=True)
                mirrors[module, name] = folder
            # One unmeasured second crawl warms the caches and gives the floor its requests.
            warm = contenders.run_pelmor(builds[0][1], mirrors[module, builds[0][0]], module, bench.logs, "warm")
            listings[module] = warm["targets"]
        results = first_crawl_ab.run_interleaved(
            bench, builds, args.modules, args.reps, listings,
            lambda name, cli, module, tag: second_crawl(bench, cli, module, mirrors[module, name], tag,
                                                        listings[module]),
            "ab2")
    finally:
        bench.nginx.stop()
        shutil.rmtree(os.path.join(args.work, "ab2"), ignore_errors=True)
    first_crawl_ab.finish_ab(results, bench, args)


if __name__ == "__main__":
    main()
