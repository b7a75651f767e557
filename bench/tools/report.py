#!/usr/bin/python3
"""Writes bench/RESULTS.md from the end-to-end results and the micro-benchmarks' JSON."""
import argparse
import datetime
import json
import os

import delay_report
import goals
import machine
from stats import fmt_kib, fmt_number, fmt_ratio, fmt_spread, fmt_time, pair_ratios, spread

CONTENDERS = ("pelmor", "curl", "wget")
RUN_NAMES = {"1": "first crawl", "2": "second, unchanged", "3": "third, 1% changed"}
METRICS = (("wall_s", "wall", fmt_time), ("cpu_s", "CPU (user+sys)", fmt_time),
           ("requests", "requests", fmt_number), ("connections", "connections", fmt_number),
           ("rss_kib", "peak RSS", fmt_kib), ("tail_s", "exit after last answer", fmt_time))


def good(samples):
    """The samples whose checks passed; a failed one becomes None, keeping the pairing."""
    return [s if not s["problems"] else None for s in samples]


def values(samples, key):
    return [s.get(key) if s else None for s in samples]


def micro_runs(micro):
    """Benchmark name -> seconds of each repetition (None where it reported an error)."""
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    runs = {}
    for b in micro["benchmarks"]:
        if b.get("run_type") == "aggregate":
            continue
        name = b.get("run_name", b["name"]).replace("/real_time", "")
        seconds = None if b.get("error_occurred") else b["real_time"] * scale[b["time_unit"]]
        runs.setdefault(name, []).append(seconds)
    return runs


def crawl_section(e2e):
    lines = ["## Crawls", "",
             "Each figure is the median of the runs whose result passed its check, with "
             "[min – max]; a run that failed its check is counted under *failed* and left out.", ""]
    for module, by_contender in e2e["crawls"].items():
        shape = e2e["settings"]["shapes"][module]
        lines += ["### %s: %d directories, %d files, %.1f MB; %d files change for the third run" %
                  (module, shape["dirs"], shape["files"], shape["bytes"] / 1e6, shape["changed"]), "",
                  "| run | contender | " + " | ".join(m[1] for m in METRICS) + " | failed |",
                  "|---|---|" + "---|" * (len(METRICS) + 1)]
        for run, run_name in RUN_NAMES.items():
            for contender in CONTENDERS:
                samples = by_contender.get(contender, {}).get(run, [])
                ok = good(samples)
                cells = [fmt_spread(spread(values(ok, key)), fmt) for key, _, fmt in METRICS]
                lines.append("| %s | %s | %s | %d of %d |" % (run_name, contender, " | ".join(cells),
                                                             ok.count(None), len(samples)))
        lines += ["", "Ratios, pair by pair (same repetition):", "",
                  "| run | pair | wall | CPU | requests | peak RSS |", "|---|---|---|---|---|---|"]
        for run, run_name in RUN_NAMES.items():
            for a, b in (("pelmor", "curl"), ("pelmor", "wget")):
                sa = good(by_contender.get(a, {}).get(run, []))
                sb = good(by_contender.get(b, {}).get(run, []))
                cells = [fmt_spread(spread(pair_ratios(values(sa, k), values(sb, k))), fmt_ratio)
                         for k in ("wall_s", "cpu_s", "requests", "rss_kib")]
                lines.append("| %s | %s / %s | %s |" % (run_name, a, b, " | ".join(cells)))
        lines.append("")
    return lines


TLS_RUNS = ("1", "2")
TLS_PAIRS = (("pelmor-tls", "curl-tls"), ("pelmor-tls", "pelmor"), ("curl-tls", "curl"))


def tls_added(by_contender, run, tls, plain):
    """(requests, median of wall(TLS) - wall(plain) over the pairs of the same repetition),
    or None without a passing pair."""
    pairs = [(x, y) for x, y in zip(good(by_contender.get(tls, {}).get(run, [])),
                                    good(by_contender.get(plain, {}).get(run, []))) if x and y]
    if not pairs:
        return None
    return pairs[0][0]["requests"], spread([x["wall_s"] - y["wall_s"] for x, y in pairs])[0]


def tls_cost_split(by_contender, tls, plain):
    """What TLS adds, split into a cost per crawl and a cost per connection by the line
    through the first and the second crawl (their request counts differ): (per crawl, per
    connection) in seconds, or None."""
    first, second = tls_added(by_contender, "1", tls, plain), tls_added(by_contender, "2", tls, plain)
    if not first or not second or first[0] == second[0]:
        return None
    per_connection = (first[1] - second[1]) / (first[0] - second[0])
    return second[1] - per_connection * second[0], per_connection


def tls_section(e2e):
    modules = e2e["settings"].get("tls_modules", [])
    lines = ["## Over TLS", ""]
    if not modules:
        return lines + ["Not run.", ""]
    lines += ["pelmor-cli crawling `https://localhost/...` with `--ca-file`, and the curl floor sending the same "
              "targets over TLS (`--cacert`, `--no-sessionid`), each run right after the plain pair of the same "
              "repetition; figures as above.", ""]
    for module in modules:
        by_contender = e2e["crawls"][module]
        lines += ["### %s over TLS" % module, "",
                  "| run | contender | " + " | ".join(m[1] for m in METRICS) + " | TLS | failed |",
                  "|---|---|" + "---|" * (len(METRICS) + 2)]
        for run in TLS_RUNS:
            for contender in ("pelmor-tls", "curl-tls"):
                samples = by_contender.get(contender, {}).get(run, [])
                ok = good(samples)
                cells = [fmt_spread(spread(values(ok, key)), fmt) for key, _, fmt in METRICS]
                tls = ", ".join(sorted({s["tls"] for s in ok if s and s.get("tls")})) or "–"
                lines.append("| %s | %s | %s | %s | %d of %d |" % (RUN_NAMES[run], contender, " | ".join(cells), tls,
                                                                  ok.count(None), len(samples)))
        lines += ["", "Ratios, pair by pair (same repetition):", "",
                  "| run | pair | wall | CPU | peak RSS |", "|---|---|---|---|---|"]
        for run in TLS_RUNS:
            for a, b in TLS_PAIRS:
                sa = good(by_contender.get(a, {}).get(run, []))
                sb = good(by_contender.get(b, {}).get(run, []))
                cells = [fmt_spread(spread(pair_ratios(values(sa, k), values(sb, k))), fmt_ratio)
                         for k in ("wall_s", "cpu_s", "rss_kib")]
                lines.append("| %s | %s / %s | %s |" % (RUN_NAMES[run], a, b, " | ".join(cells)))
        lines += ["", "What TLS adds to each client's wall time, split by the line through the first and the "
                  "second crawl (medians of the pair differences): a cost once per crawl and one per connection.",
                  "", "| client | per crawl | per connection |", "|---|---|---|"]
        for tls, plain in TLS_PAIRS[1:]:
            split = tls_cost_split(by_contender, tls, plain)
            lines.append("| %s | %s |" % (plain, " | ".join(fmt_time(x) for x in split) if split else "– | –"))
        lines.append("")
    return lines


# pelmor-8 is pelmor-cli with --connections 8.
DOWNLOAD_CONTENDERS = ("pelmor", "pelmor-8", "curl")


def download_section(e2e):
    lines = ["## Downloads of one big file", "",
             "pelmor-cli crawling a module that holds one file (one listing, one download), with one "
             "connection and with `--connections 8` (pelmor-8), and curl -0 fetching the same two targets.", "",
             "| file | contender | wall | throughput | CPU | peak RSS | failed |", "|---|---|---|---|---|---|---|"]
    for module, runs in e2e["downloads"].items():
        size = runs["size"]
        for contender in DOWNLOAD_CONTENDERS:
            samples = runs.get(contender, [])
            ok = good(samples)
            walls = values(ok, "wall_s")
            rates = [size / w if w else None for w in walls]
            lines.append("| %s (%d MiB) | %s | %s | %s | %s | %s | %d of %d |" % (
                module, size >> 20, contender, fmt_spread(spread(walls), fmt_time),
                fmt_spread(spread(rates), lambda r: "%.0f MB/s" % (r / 1e6)),
                fmt_spread(spread(values(ok, "cpu_s")), fmt_time),
                fmt_spread(spread(values(ok, "rss_kib")), fmt_kib), ok.count(None), len(samples)))
    return lines + [""]


def window_section(e2e):
    window = e2e.get("window")
    lines = ["## The window", ""]
    if not window or "skipped" in window:
        return lines + ["Skipped: %s." % (window or {}).get("skipped", "not run"), ""]
    lines += ["Wall is the whole process; for the window, start-up runs up to GO and crawl from GO until the "
              "crawl is idle with the log pane holding every line.", "",
              "| run | front end | wall | start-up | crawl | CPU | peak RSS | log pane lines | failed |",
              "|---|---|---|---|---|---|---|---|---|"]
    for run in ("1", "2"):
        for front in ("cli", "window"):
            ok = good(window[front][run])
            phase = {key: fmt_spread(spread(values(ok, key)), fmt_time) if front == "window" else "" for key in
                     ("startup_s", "crawl_s")}
            lines.append("| %s | %s | %s | %s | %s | %s | %s | %s | %d of %d |" % (
                RUN_NAMES[run], front, fmt_spread(spread(values(ok, "wall_s")), fmt_time),
                phase["startup_s"], phase["crawl_s"],
                fmt_spread(spread(values(ok, "cpu_s")), fmt_time), fmt_spread(spread(values(ok, "rss_kib")), fmt_kib),
                fmt_spread(spread(values(ok, "pane_lines")), fmt_number), ok.count(None), len(window[front][run])))
    return lines + [""]


def syscall_section(e2e):
    profile = e2e.get("syscalls")
    lines = ["## System calls of one first crawl", ""]
    if not profile:
        return lines + ["Not profiled (strace missing or no module chosen).", ""]
    pelmor, curl = profile["pelmor"], profile["curl"]
    names = sorted(set(pelmor) | set(curl), key=lambda n: -(pelmor.get(n, 0) + curl.get(n, 0)))
    lines += ["`strace -c -f` of pelmor-cli's first crawl of %s (%d requests) and of curl -0 sending the "
              "same requests; calls by count (strace's timings are skewed by tracing and left out)." %
              (profile["module"], profile["requests"]), "",
              "| system call | pelmor-cli | curl floor | per request (pelmor / curl) |", "|---|---|---|---|"]
    for name in names[:16]:
        a, b = pelmor.get(name, 0), curl.get(name, 0)
        lines.append("| %s | %d | %d | %.1f / %.1f |" % (name, a, b, a / profile["requests"], b / profile["requests"]))
    total_a, total_b = sum(pelmor.values()), sum(curl.values())
    lines.append("| all | %d | %d | %.1f / %.1f |" % (total_a, total_b, total_a / profile["requests"],
                                                      total_b / profile["requests"]))
    return lines + [""]


def micro_section(runs):
    lines = ["## Micro-benchmarks", "",
             "Google Benchmark, real time per iteration, median [min – max] of the repetitions. "
             "Line readers and the parser read from a real stream socket filled by a writer thread.", "",
             "| benchmark | time | failed |", "|---|---|---|"]
    for name, seconds in runs.items():
        lines.append("| %s | %s | %d of %d |" % (name, fmt_spread(spread(seconds), fmt_time),
                                                 seconds.count(None), len(seconds)))
    return lines + [""]


# Ratios the micro-benchmarks are read by: (what, numerator, denominator, scale), the scale
# turning a time ratio into a per-item one where the sizes differ.
MICRO_RATIOS = (
    ("ParseListing, 10 MiB without LF / as 40-byte lines", "BM_ParseListingLines/0", "BM_ParseListingLines/40", 1),
    ("ParseListing of the 10,000-row page / the scanner alone on it", "BM_ParseListingPage", "BM_ScanListingPage", 1),
    ("drain with 80-byte receives / with 64 KiB receives", "BM_Drain/80", "BM_Drain/65536", 1),
    ("drain with 512-byte receives / with 64 KiB receives", "BM_Drain/512", "BM_Drain/65536", 1),
    ("UrlToLocalPath per byte, 4096-byte / 64-byte target", "BM_UrlToLocalPath/4096/1", "BM_UrlToLocalPath/64/1",
     64 / 4096),
    ("VisibleText of a plain ASCII log line / a copy of it", "BM_VisibleText/0", "BM_CopyLine", 1),
    ("VisibleText of a line with control characters / a copy of a plain one", "BM_VisibleText/3", "BM_CopyLine", 1),
    ("store: skip 10,000 / one pass over the file", "BM_StoreSkip", "BM_StoreOnePass", 1),
    ("skip test of 10,000 files on disk (store and stat()) / the store alone", "BM_FileEntrySkip", "BM_StoreSkip", 1),
    ("store: its own read and parse / one pass over the file", "BM_StoreParseOnce", "BM_StoreOnePass", 1),
    ("store: 10,000 stat() of the file / one pass over the file", "BM_StoreStatEach", "BM_StoreOnePass", 1),
    ("store: recording per key, 10,000 keys / 1,000 keys", "BM_StoreRecord/10000", "BM_StoreRecord/1000", 0.1),
)


def micro_ratio_section(runs):
    lines = ["Ratios, pair by pair (same repetition index):", "", "| ratio | value |", "|---|---|"]
    for what, a, b, scale in MICRO_RATIOS:
        ratios = [r * scale for r in pair_ratios(runs.get(a, []), runs.get(b, []))]
        lines.append("| %s | %s |" % (what, fmt_spread(spread(ratios), fmt_ratio)))
    return lines + [""]


def failure_section(e2e):
    problems = []
    for module, by_contender in e2e["crawls"].items():
        for contender, runs in by_contender.items():
            for run, samples in runs.items():
                for i, s in enumerate(samples):
                    problems += ["%s, %s, run %s, repetition %d: %s" % (module, contender, run, i + 1, p)
                                 for p in s["problems"][:3]]
    for module, runs in e2e["downloads"].items():
        for contender in DOWNLOAD_CONTENDERS:
            for i, s in enumerate(runs.get(contender, [])):
                problems += ["%s, %s, repetition %d: %s" % (module, contender, i + 1, p) for p in s["problems"][:3]]
    if not problems:
        return ["## Checks", "", "Every run's result passed its check (same files, same bytes, every "
                "answer 200, the expected requests).", ""]
    return ["## Checks", "", "Runs that failed their check (left out of the figures):", ""] + \
        ["- " + p for p in problems[:40]] + [""]


def header(e2e, repo, mode):
    m = machine.describe(repo)
    v = e2e["versions"]
    s = e2e["settings"]
    run = e2e.get("run", {})
    others = ["%d of the %s site's" % (n, m) for m, n in s.get("module_reps", {}).items() if n != s["reps"]]
    measured = "Measured by `bench/run.sh%s` at %s from %s to %s (%s mode: %d repetitions of each crawl%s, " \
        "%d of each big download)." % (" --quick" if mode == "quick" else "", run.get("commit", "an unknown commit"),
                                      run.get("started", "?"), run.get("ended", "?"), mode, s["reps"],
                                      "".join(", " + o for o in others), s["big_reps"])
    return ["# Benchmark results", "",
            measured + " Written %s; the figures behind it, machine-readable, are in `results.json` "
            "(this run, which names its commit, mode and times under \"run\") and `results-micro.json` "
            "beside this file." % datetime.datetime.now().strftime("%Y-%m-%d %H:%M"), "",
            "- Machine: %d cores (%s), %s memory, %s" % (m["cores"], m["cpu"], m["memory"], m["kernel"]),
            "- Pelmor: %s, built in Release with %s" % (run.get("commit", m["commit"]), m["compiler"]),
            "- nginx %s; %s; %s" % (v["nginx"], v["wget"], v["curl"]), ""]


def method_section():
    return ["## How it was measured", "",
            "- One nginx on 127.0.0.1:80 in a private network namespace serves the static export of the "
            "generated site; it answers like the ViewCVS CGI (no Last-Modified, no ETag, no 304, checked "
            "before the runs) and allows keep-alive.",
            "- Every contender runs as one process under GNU time: wall time around it, CPU time "
            "(user+sys) from its rusage, peak RSS from `%M`. Requests and connections are counted in "
            "nginx's access log.",
            "- pelmor-cli mirrors each module into a fresh folder; wget runs in mirror mode with "
            "timestamping (`-r -N -np -l inf`, `--accept-regex` limited to the module's listings and "
            "revision links) into its own fresh folder; the floor is curl -0 (HTTP/1.0, one connection "
            "per request, checked in the access log) issuing the exact targets Pelmor sent in that "
            "repetition (its `>> ` lines), from one process, bodies to /dev/null.",
            "- Against a server without Last-Modified, as the ViewCVS CGI is, wget's timestamping has "
            "nothing to compare: it says \"Last-modified header missing -- time-stamps turned off\" and "
            "fetches every listing and every file again on each run. That is what a wget user meets "
            "against a real ViewCVS.",
            "- Over TLS nginx listens on 127.0.0.1:443 as well, with the same server block, and is checked to "
            "answer there as on port 80. Its certificate, for localhost and 127.0.0.1 (P-256), comes from an "
            "authority the run makes with `openssl` in its work folder. pelmor-cli crawls "
            "`https://localhost/...` with `--ca-file`; the floor is the same curl -0 with `--cacert`, and "
            "`--no-sessionid` so that, like Pelmor, it makes a full handshake on every connection. The access "
            "log shows for every TLS request its port, protocol and cipher and that no session was resumed; "
            "one connection per request is checked there as for the plain floor. curl given `--cacert` "
            "trusts that file in place of the system's store, while pelmor-cli adds it to the system's "
            "store, which it reads whole once per crawl.",
            "- The third run follows a re-export of the site in which 1% of the files of each module "
            "got a new revision and new bytes; the export is switched under nginx by one symlink.",
            "- Store baseline: \"one pass over the store file\" is reading the 10,000-key Pelmor.ini "
            "whole and splitting every line into key and value into a hash index once - the least "
            "any skip test of 10,000 files must do. The skip benchmark starts each repetition from a "
            "store no part of the process has read yet, as a new crawl does.", ""]


def write_headline(readme, results):
    """Replaces the headline block of bench/README.md with one line per goal."""
    with open(readme) as f:
        text = f.read()
    begin, end = "<!-- headline:begin -->\n", "<!-- headline:end -->"
    if begin not in text or end not in text:
        return
    head, rest = text.split(begin, 1)
    tail = rest.split(end, 1)[1]
    rows = ["| goal | result | figure |\n", "|---|---|---|\n"]
    for name, met, sentence in results:
        figure = sentence.split(";")[0].split(" (")[0].rstrip(".")
        rows.append("| %s | %s | %s |\n" % (name, goals.MARKS[met], figure))
    block = "".join(rows) + "\nEvery figure with its spread, and why each goal is met or not: [RESULTS.md](RESULTS.md).\n"
    with open(readme, "w") as f:
        f.write(head + begin + block + end + tail)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--e2e", help="the loopback results (needed unless --delay-only)")
    parser.add_argument("--micro", help="the micro-benchmarks' JSON (needed unless --delay-only)")
    parser.add_argument("--repo", help="the checkout measured (needed unless --delay-only)")
    parser.add_argument("--mode", default="full")
    parser.add_argument("--out", required=True)
    parser.add_argument("--readme", help="a README whose headline block gets the goals")
    parser.add_argument("--delay", help="the delayed-link results (default: results-delay.json beside --out)")
    parser.add_argument("--delay-only", action="store_true",
                        help="only put the delayed-link section into --out, keeping the rest")
    args = parser.parse_args()
    delay = delay_report.load(args.delay or os.path.join(os.path.dirname(os.path.abspath(args.out)),
                                                         "results-delay.json"))
    if args.delay_only:
        delay_report.replace_section(args.out, delay)
        delay_report.write_headline(args.readme, delay)
        return
    if not (args.e2e and args.micro and args.repo):
        parser.error("--e2e, --micro and --repo are needed")
    e2e = json.load(open(args.e2e))
    runs = micro_runs(json.load(open(args.micro)))
    lines = header(e2e, args.repo, args.mode)
    results = goals.judge(e2e, runs)
    lines += goals.section(results)
    lines += crawl_section(e2e) + tls_section(e2e) + download_section(e2e) + window_section(e2e) + syscall_section(e2e)
    lines += micro_section(runs) + micro_ratio_section(runs)
    lines += failure_section(e2e) + method_section()
    lines += delay_report.section(delay)
    with open(args.out, "w") as f:
        f.write("\n".join(lines))
    if args.readme:
        write_headline(args.readme, results)
        delay_report.write_headline(args.readme, delay)


if __name__ == "__main__":
    main()
