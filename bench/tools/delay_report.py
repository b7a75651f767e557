"""The delayed-link section of bench/RESULTS.md and its headline block in bench/README.md,
from the JSON that delay_e2e.py writes: the goals, every contender's figures per round trip,
and how they were measured."""
import json
import os

from stats import fmt_number, fmt_ratio, fmt_spread, fmt_time, pair_ratios, spread

BEGIN, END = "<!-- delay:begin -->", "<!-- delay:end -->"
HEADLINE_BEGIN, HEADLINE_END = "<!-- delay-headline:begin -->\n", "<!-- delay-headline:end -->"
RUN_NAMES = {"1": "first crawl", "2": "second, unchanged"}
LABELS = (
    ("pelmor", "Pelmor, 1 connection"),
    ("pelmor-c4", "Pelmor, 4 connections"),
    ("pelmor-c8", "Pelmor, 8 connections"),
    ("pelmor-ka", "Pelmor, 1 connection, --keep-alive"),
    ("pelmor-c4-ka", "Pelmor, 4 connections, --keep-alive"),
    ("pelmor-c8-ka", "Pelmor, 8 connections, --keep-alive"),
    ("wget", "wget -r -N (one persistent connection)"),
    ("curl", "curl floor (Pelmor's requests, a connection each, in turn)"),
    ("fresh", "8 parallel HTTP/1.0 connections, a new one per request"),
    ("persistent", "8 parallel persistent HTTP/1.1 connections"),
)
REFERENCES = ("fresh", "persistent")
# (goal, Pelmor's row, the row it is held to, the limit)
GOALS = (
    ("1 connection within 1.05 × the curl floor", "pelmor", "curl", 1.05),
    ("8 connections within 1.15 × 8 parallel HTTP/1.0 connections", "pelmor-c8", "fresh", 1.15),
    ("8 connections with --keep-alive within 1.15 × 8 parallel persistent connections", "pelmor-c8-ka",
     "persistent", 1.15),
)
MARKS = {True: "met", False: "**missed**", None: "not measured", "not built": "not built yet"}


def load(path):
    if not path or not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def good(samples):
    return [s if not s.get("problems") else None for s in samples]


def values(samples, key):
    return [s.get(key) if s else None for s in samples]


def reference_time(contender, samples):
    """The time a row is compared by: a reference's transfers from the first start to the
    last end (so the interpreter's start-up does not count for it), any other its wall."""
    return values(samples, "span_s" if contender in REFERENCES else "wall_s")


def not_built(samples):
    return next((s["not_built"] for s in samples if "not_built" in s), None)


def ratio(crawls, run, a, b):
    sa, sb = crawls.get(a, {}).get(run, []), crawls.get(b, {}).get(run, [])
    return spread(pair_ratios(reference_time(a, good(sa)), reference_time(b, good(sb))))


def judge(delay):
    """(goal, {rtt: (mark, text)}, overall mark) for every goal."""
    judged = []
    for name, row, against, limit in GOALS:
        cells, marks = {}, []
        for rtt, entry in delay["rtts"].items():
            crawls = entry["crawls"]
            if any(not_built(crawls.get(row, {}).get(run, [])) for run in RUN_NAMES):
                cells[rtt] = ("not built", "")
                marks.append("not built")
                continue
            found = {run: ratio(crawls, run, row, against) for run in RUN_NAMES}
            met = None if None in found.values() else all(r[0] <= limit for r in found.values())
            text = ", ".join("%s %s" % ("first" if run == "1" else "second",
                                        fmt_ratio(r[0]) if r else "no passing pair") for run, r in found.items())
            cells[rtt] = (met, text)
            marks.append(met)
        overall = "not built" if "not built" in marks else (None if None in marks else all(marks))
        judged.append((name, cells, overall))
    return judged


def goal_rows(delay, judged):
    rtts = list(delay["rtts"])
    lines = ["| goal | " + " | ".join("%s ms round trip" % r for r in rtts) + " |", "|---|" + "---|" * len(rtts)]
    for name, cells, _ in judged:
        lines.append("| %s | %s |" % (name, " | ".join(
            MARKS[cells[r][0]] + (" (%s)" % cells[r][1] if cells[r][1] else "") for r in rtts)))
    return lines


def contender_rows(crawls):
    lines = ["| run | contender | wall | transfers, first start to last end | CPU (user+sys) | requests | "
             "connections | failed |", "|---|---|---|---|---|---|---|---|"]
    for run, run_name in RUN_NAMES.items():
        for contender, label in LABELS:
            samples = crawls.get(contender, {}).get(run, [])
            if not_built(samples):
                lines.append("| %s | %s | not built yet | | | | | |" % (run_name, label))
                continue
            ok = good(samples)
            cells = [fmt_spread(spread(values(ok, "wall_s")), fmt_time),
                     fmt_spread(spread(values(ok, "span_s")), fmt_time) if contender in REFERENCES else "",
                     fmt_spread(spread(values(ok, "cpu_s")), fmt_time),
                     fmt_spread(spread(values(ok, "requests")), fmt_number),
                     fmt_spread(spread(values(ok, "connections")), fmt_number)]
            lines.append("| %s | %s | %s | %d of %d |" % (run_name, label, " | ".join(cells), ok.count(None),
                                                         len(samples)))
    return lines


PAIRS = (("pelmor", "curl"), ("pelmor", "wget"), ("wget", "curl"), ("fresh", "curl"), ("persistent", "curl"),
         ("pelmor-c8", "fresh"), ("pelmor-c8-ka", "persistent"))


def ratio_rows(crawls):
    lines = ["| run | pair | ratio |", "|---|---|---|"]
    for run, run_name in RUN_NAMES.items():
        for a, b in PAIRS:
            if not_built(crawls.get(a, {}).get(run, [])):
                continue
            lines.append("| %s | %s / %s | %s |" % (run_name, a, b, fmt_spread(ratio(crawls, run, a, b), fmt_ratio)))
    return lines


def problem_lines(delay):
    problems = []
    for rtt, entry in delay["rtts"].items():
        for contender, runs in entry["crawls"].items():
            for run, samples in runs.items():
                for i, s in enumerate(samples):
                    problems += ["%s ms, %s, run %s, repetition %d: %s" % (rtt, contender, run, i + 1, p)
                                 for p in s.get("problems", [])[:3]]
    if not problems:
        return ["Every run's result passed its check."]
    return ["Runs that failed their check (left out of the figures):", ""] + ["- " + p for p in problems[:40]]


def method_lines(delay):
    s = delay["settings"]
    return ["How it was measured:", "",
            "- Two network namespaces, each with a `vde_switch` whose tap interface is in it (10.77.0.1 for nginx, "
            "10.77.0.2 for the crawlers), joined by one `wirefilter -d` that holds each frame for half the round "
            "trip in each direction (10 ms each way for 20 ms, 50 ms for 100 ms); no other delay, loss or "
            "bandwidth limit. Before the runs the round trip is checked by timing TCP connects to nginx (the "
            "median must be within 2 ms + 10% of the one asked for).",
            "- nginx serves the static export of the module as on loopback (checked to answer like the CGI: no "
            "Last-Modified, no ETag, no 304) and allows keep-alive. Requests and connections are counted in its "
            "access log; each contender's result is checked as on loopback (same files, same bytes, the stores, "
            "every answer 200, for Pelmor exactly the expected file requests).",
            "- The curl floor and the references send exactly the targets Pelmor's one-connection run sent in the "
            "same repetition. The references (`tools/fanout.py`, libcurl through pycurl, up to %d transfers at "
            "once) start a target only once the listing that names it, its parent folder's target, has been "
            "read whole, as a crawler must; among the targets ready, listings go first. One uses HTTP/1.0 with a "
            "new connection per request, the other HTTP/1.1 keep-alive with at most %d connections, each reused "
            "(both checked in nginx's log). Their figure in the goals is the time from the first transfer's start "
            "to the last one's end, measured by the client, so Python's start-up does not count for them; their "
            "whole process is in the wall column." % (s["parallel"], s["parallel"]),
            "- Pelmor's rows with `--connections` and `--keep-alive` run as soon as `pelmor-cli --help` lists those "
            "options; until then they read \"not built yet\", and so do the goals that need them. Pelmor with one "
            "connection is held to the curl floor within 5%: both pay two round trips per request, one after the "
            "other, so what is above that is Pelmor's own time."]


COMPRESSED_LABELS = (("plain", "Pelmor, 1 connection"), ("compressed", "Pelmor, 1 connection, --compressed"))


def compressed_lines(delay):
    """The big listing on the capped link, with and without --compressed (delay_compressed.py)."""
    entry = delay.get("compressed")
    if not entry:
        return []
    crawls = entry["crawls"]
    lines = ["### A big listing on a capped link", "",
             "Written on %s, Pelmor %s (%d repetition%s). Module `%s`: one folder of %d files; %d ms round trip, "
             "`wirefilter -b %s` (that many bytes a second each way); nginx with `gzip on` at its default level "
             "for the pages and every type of file. The second crawl, every file current: one request, the "
             "listing page." % (entry["written"], entry["commit"], entry["reps"], "" if entry["reps"] == 1 else "s",
                                entry["module"], entry["files"], entry["rtt_ms"], entry["bandwidth"]), "",
             "| contender | wall | listing bytes sent | CPU (user+sys) | failed |", "|---|---|---|---|---|"]
    for name, label in COMPRESSED_LABELS:
        ok = good(crawls.get(name, []))
        lines.append("| %s | %s | %s | %s | %d of %d |" % (
            label, fmt_spread(spread(values(ok, "wall_s")), fmt_time),
            fmt_spread(spread(values(ok, "listing_bytes")), fmt_number),
            fmt_spread(spread(values(ok, "cpu_s")), fmt_time), ok.count(None), len(ok)))
    plain, compressed = good(crawls.get("plain", [])), good(crawls.get("compressed", []))
    lines += ["", "compressed / plain: wall %s, listing bytes %s." % (
        fmt_spread(spread(pair_ratios(values(compressed, "wall_s"), values(plain, "wall_s"))), fmt_ratio),
        fmt_spread(spread(pair_ratios(values(compressed, "listing_bytes"), values(plain, "listing_bytes"))),
                   fmt_ratio)), ""]
    problems = ["%s, repetition %d: %s" % (name, i + 1, p) for name, samples in crawls.items()
                for i, s in enumerate(samples) for p in s.get("problems", [])[:3]]
    if problems:
        lines += ["Runs that failed their check (left out of the figures):", ""] + ["- " + p for p in problems[:20]]
        lines.append("")
    return lines


def short_version(text):
    """A tool's name and version, without what it was built with."""
    words = text.split()
    for i, word in enumerate(words):
        if any(c.isdigit() for c in word):
            return " ".join(words[:i + 1])
    return text


def section(delay):
    """The section's lines, between its markers; a short note when there are no results."""
    if not delay:
        return [BEGIN, "## Delayed link", "", "Not run yet: `bench/delay.sh` writes this section.", END, ""]
    s, v = delay["settings"], delay["versions"]
    lines = [BEGIN, "## Delayed link", "",
             "Written by `bench/delay.sh%s` on %s (%s mode: %d repetition%s of each crawl), Pelmor %s; module "
             "`%s`: %d directories, %d files, %.1f MB. %s; %s; %s; %s." % (
                 " --quick" if s["mode"] == "quick" else "", s["written"], s["mode"], s["reps"],
                 "" if s["reps"] == 1 else "s", s["commit"], s["module"], s["dirs"], s["files"], s["bytes"] / 1e6,
                 v["nginx"], short_version(v["wget"]), short_version(v["curl"]),
                 " ".join(v["pycurl"].split()[:2])), "",
             "Each figure is the median of the runs whose result passed its check, with [min – max]; ratios are "
             "taken pair by pair within a repetition.", ""]
    lines += goal_rows(delay, judge(delay)) + [""]
    for rtt, entry in delay["rtts"].items():
        connect = spread(entry.get("connect_ms", []))
        lines += ["### %s ms round trip (TCP connect: %s)" % (rtt, fmt_spread(connect, lambda x: "%.1f ms" % x)), ""]
        lines += contender_rows(entry["crawls"]) + ["", "Ratios:", ""] + ratio_rows(entry["crawls"]) + [""]
    lines += problem_lines(delay) + [""] + compressed_lines(delay) + method_lines(delay) + [END, ""]
    return lines


def replace_section(path, delay):
    """Puts the section into the file at `path` in place of its old one, or at its end."""
    text = open(path).read() if os.path.exists(path) else "# Benchmark results\n"
    block = "\n".join(section(delay))
    if BEGIN in text and END in text:
        head, rest = text.split(BEGIN, 1)
        tail = rest.split(END, 1)[1].lstrip("\n")
        text = head + block + tail
    else:
        text = text.rstrip("\n") + "\n\n" + block
    with open(path, "w") as f:
        f.write(text)


def write_headline(readme, delay):
    """Replaces the delayed-link headline block of the README with one line per goal."""
    if not readme or not delay:
        return
    with open(readme) as f:
        text = f.read()
    if HEADLINE_BEGIN not in text or HEADLINE_END not in text:
        return
    head, rest = text.split(HEADLINE_BEGIN, 1)
    tail = rest.split(HEADLINE_END, 1)[1]
    rtts = list(delay["rtts"])
    rows = ["| goal | result | " + " | ".join("%s ms" % r for r in rtts) + " |\n",
            "|---|---|" + "---|" * len(rtts) + "\n"]
    for name, cells, overall in judge(delay):
        rows.append("| %s | %s | %s |\n" % (name, MARKS[overall], " | ".join(cells[r][1] or MARKS[cells[r][0]]
                                                                            for r in rtts)))
    with open(readme, "w") as f:
        f.write(head + HEADLINE_BEGIN + "".join(rows) + HEADLINE_END + tail)
