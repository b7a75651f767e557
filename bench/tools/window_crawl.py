"""The window's crawl of the one big directory beside pelmor-cli's, to show what the
synchronous log calls cost. pelmor-window-crawl (built beside the micro-benchmarks) drives
the real window offscreen: it types the URL into the source box, presses GO, and when the
crawl is back at idle writes every line of the log pane to a file and quits."""
import os
import re
import shutil

import contenders
import verify


def missing_hook(binary):
    """Why the window cannot be benchmarked, or "" when it can."""
    if not binary or not os.path.exists(binary):
        return "the window driver (pelmor-window-crawl) is not built in this tree"
    return ""


PHASES = re.compile(r"phases: start-up ([0-9.]+) ms, crawl ([0-9.]+) ms, dump ([0-9.]+) ms")


def read_phases(err_path):
    """The driver's own split of its run: start-up (up to GO), crawl (GO until idle, with the
    log pane holding every line) and the pane dump, in seconds; {} when it did not say."""
    with open(err_path, "rb") as f:
        found = PHASES.search(f.read().decode("utf-8", "replace"))
    if not found:
        return {}
    startup, crawl, dump = (float(x) / 1e3 for x in found.groups())
    return {"startup_s": startup, "crawl_s": crawl, "dump_s": dump}


def launch_env():
    """The one environment both front ends are started in: the window needs no display, and
    the command line ignores the setting."""
    return dict(os.environ, QT_QPA_PLATFORM="offscreen")


def run_window(binary, folder, module, logs, tag):
    dump = os.path.join(logs, tag + ".pane")
    out = os.path.join(logs, tag + ".out")
    sample = contenders.run_timed([binary, contenders.module_url(module), folder, dump], out, out + ".err",
                                  env=launch_env())
    sample.update(read_phases(out + ".err"))
    lines = open(dump, "rb").read().decode("utf-8", "replace").splitlines() if os.path.exists(dump) else []
    return sample, crawl_lines(lines)


def crawl_lines(pane):
    """The crawl's own lines of a log pane: the window adds its "== " lines (where the mirror
    is) and the summary, which the command line writes elsewhere."""
    return [line for line in pane if line.startswith((">> ", "-- ", "!! "))]


def compare(args, site, nginx, logs):
    """The window and pelmor-cli as whole processes, alternately (window, cli, window, cli...),
    first and second crawl of args.window_module; both started by the same launcher, in the
    same environment, with their output going to files."""
    why = missing_hook(args.window)
    if why:
        return {"skipped": why}
    module = args.window_module
    results = {"cli": {"1": [], "2": []}, "window": {"1": [], "2": []}}
    fronts = ("window", "cli")
    for rep in range(args.reps):
        folders = {front: os.path.join(site.work, "runs", module, front) for front in fronts}
        for folder in folders.values():
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        for run in (1, 2):
            for front in fronts:
                folder = folders[front]
                tag = "%s-%s-%d-%d" % (module, front, run, rep)
                mark = nginx.log_mark()
                if front == "cli":
                    sample = contenders.run_pelmor(args.cli, folder, module, logs, tag, env=launch_env())
                    pane = [">> " + t for t in sample.pop("targets")] + ["-- " + s for s in sample.pop("skipped")]
                else:
                    sample, pane = run_window(args.window, folder, module, logs, tag)
                requests = nginx.requests_since(mark)
                problems = verify.check_pelmor(folder, site.plan, module, 0, site.root(0))
                if sample["rc"]:
                    problems.append("exit status %d" % sample["rc"])
                if front == "window" and "crawl_s" not in sample:
                    problems.append("the window driver did not report its phases")
                sample.pop("ended")
                sample["pane_lines"] = len(pane)
                sample["requests"] = len(requests)
                sample["problems"] = problems
                results[front][str(run)].append(sample)
    for run in ("1", "2"):
        expected = {s["pane_lines"] for s in results["cli"][run]}
        for s in results["window"][run]:
            if s["pane_lines"] not in expected:
                s["problems"].append("the log pane holds %d lines, the command line wrote %s" % (s["pane_lines"], expected))
    return results
