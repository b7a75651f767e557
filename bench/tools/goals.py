"""The goals, each judged from the measured figures, with one sentence saying met or not
and why; and the measurements that have no goal, each with its sentence."""
from stats import fmt_kib, fmt_ratio, fmt_time, pair_ratios, spread

KIB_16MIB = 16 * 1024
# The verdict of a measurement reported without a goal.
NO_GOAL = "no goal"
MARKS = {True: "met", False: "**missed**", None: "not measured", NO_GOAL: NO_GOAL}


def good(samples):
    return [s if not s["problems"] else None for s in samples]


def values(samples, key):
    return [s.get(key) if s else None for s in samples]


def crawl_ratio(e2e, module, run, a, b, key="wall_s"):
    runs = e2e["crawls"].get(module, {})
    sa = good(runs.get(a, {}).get(run, []))
    sb = good(runs.get(b, {}).get(run, []))
    return spread(pair_ratios(values(sa, key), values(sb, key)))


def per_module(e2e, run, a, b, limit):
    """(all met, "module ratio" texts, failing modules) for a wall-time ratio goal."""
    texts, misses = [], []
    for module in e2e["crawls"]:
        r = crawl_ratio(e2e, module, run, a, b)
        if r is None:
            misses.append(module)
            texts.append("%s: no passing pair" % module)
            continue
        texts.append("%s %s" % (module, fmt_ratio(r[0])))
        if r[0] > limit:
            misses.append(module)
    return not misses, texts, misses


def median_of(e2e, module, contender, run, key):
    r = spread(values(good(e2e["crawls"].get(module, {}).get(contender, {}).get(run, [])), key))
    return r[0] if r else None


def miss_details(e2e, run, misses, other):
    """What the figures say about each missed module: CPU ratio and time spent after the
    last answer."""
    texts = []
    for m in misses:
        cpu = crawl_ratio(e2e, m, run, "pelmor", other, "cpu_s")
        tail = median_of(e2e, m, "pelmor", run, "tail_s")
        wall = median_of(e2e, m, "pelmor", run, "wall_s")
        text = "%s: CPU ratio %s" % (m, fmt_ratio(cpu[0]) if cpu else "–")
        if tail is not None and wall:
            text += ", %s of its %s wall time after the last answer" % (fmt_time(tail), fmt_time(wall))
        texts.append(text)
    return "; ".join(texts)


def receive_cost(e2e, runs, module, run="1"):
    """Seconds that Pelmor's 512-byte download receives cost beyond 64 KiB receives on this
    module's file bytes in that run, from the drain benchmarks; None without them. (Listing
    pages are received 64 KiB at a time.)"""
    per_byte = {}
    for size in (512, 65536):
        r = spread(runs.get("BM_Drain/%d" % size, []))
        if not r:
            return None
        per_byte[size] = r[0] / (10 << 20)
    files = median_of(e2e, module, "pelmor", run, "file_bytes")
    if files is None:
        return None
    return files * (per_byte[512] - per_byte[65536])


def receive_details(e2e, runs, misses):
    texts = []
    for m in misses:
        cost = receive_cost(e2e, runs, m)
        gap = (median_of(e2e, m, "pelmor", "1", "wall_s") or 0) - (median_of(e2e, m, "curl", "1", "wall_s") or 0)
        if cost is None:
            continue
        if gap > 0:
            texts.append("%s: %s of a %s gap" % (m, fmt_time(cost), fmt_time(gap)))
        else:
            texts.append("%s: %s, where the medians of the runs show no gap (the ratio is taken "
                         "pair by pair)" % (m, fmt_time(cost)))
    if not texts:
        return ""
    return ("; receiving the files in 512-byte pieces instead of 64 KiB costs, by the drain "
            "benchmarks, %s" % ", ".join(texts))


def goal_first_crawl(e2e, runs):
    met, texts, misses = per_module(e2e, "1", "pelmor", "curl", 1.10)
    why = "the client adds at most 10% to what its protocol costs"
    if not met:
        why = ("missed (%s)%s; the system call profile below counts what Pelmor asks of the kernel "
               "per request beside curl" % (miss_details(e2e, "1", misses, "curl"),
                                            receive_details(e2e, runs, misses)))
    return "First crawl within 1.10 × the curl floor (wall)", met, \
        "pelmor/curl wall, median of pairs: %s; %s." % (", ".join(texts), why)


# The second crawl fetches listings only; its floor matters where they are long.
SECOND_FLOOR_MODULES = ("medium", "flat")


def goal_second_floor(e2e):
    name = "Second crawl within 1.5 × the curl floor on medium and flat (wall)"
    texts, tails, met = [], [], True
    for module in SECOND_FLOOR_MODULES:
        r = crawl_ratio(e2e, module, "2", "pelmor", "curl")
        if r is None:
            texts.append("%s: no passing pair" % module)
            met = False
            continue
        met = met and r[0] <= 1.5
        texts.append("%s %s [%s – %s]" % (module, fmt_ratio(r[0]), fmt_ratio(r[1]), fmt_ratio(r[2])))
        wall = median_of(e2e, module, "pelmor", "2", "wall_s")
        tail = median_of(e2e, module, "pelmor", "2", "tail_s")
        floor_tail = median_of(e2e, module, "curl", "2", "tail_s")
        if wall and tail is not None and floor_tail is not None:
            tails.append("%s %s of %s (the floor %s)" % (module, fmt_time(tail), fmt_time(wall), fmt_time(floor_tail)))
    # The figures first, so that a one-line summary of the goal keeps them all.
    text = "pelmor/curl wall, median of pairs: %s" % ", ".join(texts)
    if tails:
        text += ("; the time after the last answer, where the page is read and every file checked "
                 "and logged: %s" % ", ".join(tails))
    return name, met, text + "."


def goal_second_crawl(e2e):
    met, texts, misses = per_module(e2e, "2", "pelmor", "wget", 0.25)
    req = [crawl_ratio(e2e, m, "2", "pelmor", "wget", "requests") for m in e2e["crawls"]]
    why = ("Pelmor asks only for the listings (%s of wget's requests) while wget, finding no "
           "Last-Modified, fetches everything again" % ", ".join(fmt_ratio(r[0]) for r in req if r))
    if not met:
        why += "; missed in %s" % miss_details(e2e, "2", misses, "wget")
    return "Second crawl at most 0.25 × wget's second run (wall)", met, \
        "pelmor/wget wall: %s; %s." % (", ".join(texts), why)


def goal_third_crawl(e2e):
    exact_runs, all_runs, texts = 0, 0, []
    for module, runs in e2e["crawls"].items():
        samples = runs.get("pelmor", {}).get("3", [])
        changed = e2e["settings"]["shapes"][module]["changed"]
        exact_runs += sum(1 for s in samples if not s["problems"] and s["fetched"] == changed)
        all_runs += len(samples)
        texts.append("%s %d" % (module, changed))
    return "Third crawl fetches exactly the changed files", all_runs > 0 and exact_runs == all_runs, \
        "%d of %d third runs fetched exactly the changed files (%s changed; file targets compared one " \
        "by one with the changed set and with nginx's log)." % (exact_runs, all_runs, ", ".join(texts))


def download_rss(e2e, module, contender="pelmor"):
    runs = e2e["downloads"].get(module, {})
    return spread(values(good(runs.get(contender, [])), "rss_kib"))


def goal_memory(e2e):
    name = "Peak RSS of a 1 GiB download within 16 MiB (1 and 8 connections), flat in file size"
    small, big = download_rss(e2e, "m64"), download_rss(e2e, "g1")
    eight = download_rss(e2e, "g1", "pelmor-8")
    if not small or not big or not eight:
        return name, False, "no passing download of both sizes, and of 1 GiB with 8 connections, to compare."
    within = big[2] <= KIB_16MIB
    within_eight = eight[2] <= KIB_16MIB
    flat = big[0] <= small[0] * 1.10
    return name, within and within_eight and flat, \
        "peak RSS 1 GiB / 64 MiB = %s, 1 GiB at most %s (limit 16 MiB: %s; flat, within 1.10: %s); " \
        "with --connections 8, 1 GiB at most %s (limit 16 MiB: %s)." % (
            fmt_ratio(big[0] / small[0]), fmt_kib(big[2]), "met" if within else "missed",
            "met" if flat else "missed", fmt_kib(eight[2]), "met" if within_eight else "missed")


def micro_ratio(runs, a, b):
    return spread(pair_ratios(runs.get(a, []), runs.get(b, [])))


def goal_linear(runs):
    checks = [("ParseListing 10 MiB without LF / 40-byte lines",
               micro_ratio(runs, "BM_ParseListingLines/0", "BM_ParseListingLines/40"))]
    met = all(r and r[2] <= 2.0 for _, r in checks)
    texts = ["%s %s [%s – %s]" % (n, fmt_ratio(r[0]), fmt_ratio(r[1]), fmt_ratio(r[2])) if r else n + " missing"
             for n, r in checks]
    why = "a page is received straight into its buffer and its lines are found once, so a long line costs " \
          "what its receives cost"
    return "ParseListing linear (within 2 ×)", met, "; ".join(texts) + "; " + \
        (why if met else "a long line costs more per byte than short ones") + "."


def goal_store(runs):
    skip = micro_ratio(runs, "BM_StoreSkip", "BM_StoreOnePass")
    small, big = spread(runs.get("BM_StoreRecord/1000", [])), spread(runs.get("BM_StoreRecord/10000", []))
    if not skip or not small or not big:
        return "Store: skip 10,000 within 2 × one pass, recording linear", False, "store benchmarks missing."
    linear = (big[0] / 10000) / (small[0] / 1000)
    pass_time = spread(runs["BM_StoreOnePass"])[0]
    skip_time = spread(runs["BM_StoreSkip"])[0]
    met = skip[0] <= 2.0 and linear <= 2.0
    why = "one read and parse of the store serves every later question"
    parse, stat = spread(runs.get("BM_StoreParseOnce", [])), spread(runs.get("BM_StoreStatEach", []))
    if skip[0] > 2.0 and parse and stat:
        why = ("the skip costs %s in all: the store's own read and parse takes %s (%s × the pass), and "
               "each of the 10,000 questions adds %s, where one stat() of the store file costs %s" % (
                   fmt_time(skip_time), fmt_time(parse[0]), fmt_ratio(parse[0] / pass_time),
                   fmt_time(max(skip_time - parse[0], 0) / 1e4), fmt_time(stat[0] / 1e4)))
    return "Store: skip 10,000 within 2 × one pass, recording linear", met, \
        "skip / one pass = %s [%s – %s] (%s); recording costs %s per key at 10,000 against 1,000 (%s)." % (
            fmt_ratio(skip[0]), fmt_ratio(skip[1]), fmt_ratio(skip[2]), why, fmt_ratio(linear),
            "linear" if linear <= 2.0 else "not linear")


def goal_window(e2e):
    """Judged on the crawl itself: from GO until the crawl is idle with the log pane holding
    every line, against the command line's whole run. The window's whole process is reported
    beside it; what it adds is Qt's start-up and the loading of its libraries, which a user
    pays once per launch, not per crawl."""
    name = "Window crawl within 1.3 × the command line's"
    window = e2e.get("window")
    if not window or "skipped" in window:
        return name, None, "not measured: %s." % (window or {}).get("skipped", "not run")
    crawls, whole, met = [], [], True
    for run in ("1", "2"):
        wins, clis = good(window["window"][run]), good(window["cli"][run])
        crawl = spread(pair_ratios(values(wins, "crawl_s"), values(clis, "wall_s")))
        process = spread(pair_ratios(values(wins, "wall_s"), values(clis, "wall_s")))
        met = met and crawl is not None and crawl[0] <= 1.3 and all(not s["problems"] for s in window["window"][run])
        crawls.append("run %s %s" % (run, fmt_ratio(crawl[0]) if crawl else "no passing pair"))
        startup = spread(values([s for s in wins if s], "startup_s"))
        if process:
            whole.append("run %s %s (start-up to GO %s)" % (
                run, fmt_ratio(process[0]), fmt_time(startup[0]) if startup else "not reported"))
    return name, met, "window's crawl / cli: " + ", ".join(crawls) + \
        " (each window run's log pane checked to hold every line); as whole processes, window/cli: " + \
        ", ".join(whole) + ", the rest being the driver's dump of the pane and Qt's libraries loaded and unloaded."


def goal_throughput(e2e):
    runs = e2e["downloads"].get("g1", {})
    size = runs.get("size", 0)
    rates = [size / w for w in values(good(runs.get("pelmor", [])), "wall_s") if w]
    curl = [size / w for w in values(good(runs.get("curl", [])), "wall_s") if w]
    r = spread(rates)
    if not r:
        return "Download throughput ≥ 125 MB/s on loopback", False, "no passing 1 GiB download."
    text = "1 GiB at %.0f MB/s median [%.0f – %.0f]" % (r[0] / 1e6, r[1] / 1e6, r[2] / 1e6)
    if curl:
        text += " (curl -0 on the same file: %.0f MB/s)" % (spread(curl)[0] / 1e6)
    return "Download throughput ≥ 125 MB/s on loopback", r[1] >= 125e6, text + \
        ("; even the slowest run beats a 1 Gb/s link" if r[1] >= 125e6 else "; below a 1 Gb/s link") + "."


def tls_texts(e2e, run, a, b):
    """"module ratio" of the wall-time ratio a/b on every module crawled over TLS."""
    texts = []
    for module in e2e["settings"].get("tls_modules", []):
        r = crawl_ratio(e2e, module, run, a, b)
        texts.append("%s %s" % (module, fmt_ratio(r[0]) if r else "no passing pair"))
    return ", ".join(texts)


def negotiated(e2e, contender):
    """The TLS protocols and ciphers nginx logged for the contender's passing runs."""
    seen = set()
    for module in e2e["settings"].get("tls_modules", []):
        for samples in e2e["crawls"].get(module, {}).get(contender, {}).values():
            seen |= {s["tls"] for s in good(samples) if s and s.get("tls")}
    return ", ".join(sorted(seen)) or "nothing"


def negotiated_text(e2e):
    pelmor, curl = negotiated(e2e, "pelmor-tls"), negotiated(e2e, "curl-tls")
    if pelmor == curl:
        return "both clients negotiated " + pelmor
    return "Pelmor negotiated %s, curl %s" % (pelmor, curl)


def measure_tls(e2e):
    """Pelmor over TLS against the curl floor over TLS, and against itself in plain HTTP;
    no goal is set for either."""
    name = "Crawl over TLS beside the curl floor over TLS (wall)"
    if not e2e["settings"].get("tls_modules"):
        return name, None, "not run."
    return name, NO_GOAL, \
        "first crawl, pelmor/curl over TLS, median of pairs: %s, pelmor over TLS / plain: %s; second crawl, " \
        "pelmor/curl over TLS: %s, pelmor over TLS / plain: %s; %s, with a full handshake on each " \
        "connection." % (
            tls_texts(e2e, "1", "pelmor-tls", "curl-tls"), tls_texts(e2e, "1", "pelmor-tls", "pelmor"),
            tls_texts(e2e, "2", "pelmor-tls", "curl-tls"), tls_texts(e2e, "2", "pelmor-tls", "pelmor"),
            negotiated_text(e2e))


def judge(e2e, runs):
    """(goal, met, sentence) for every goal, then (what, NO_GOAL, sentence) for every
    measurement without one; met is None when it was not measured."""
    return [goal_first_crawl(e2e, runs), goal_second_floor(e2e), goal_second_crawl(e2e),
            goal_third_crawl(e2e), goal_memory(e2e),
            goal_linear(runs), goal_store(runs), goal_window(e2e), goal_throughput(e2e), measure_tls(e2e)]


def section(results):
    lines = ["## Goals", "", "| goal | result |", "|---|---|"]
    for name, met, _ in results:
        lines.append("| %s | %s |" % (name, MARKS[met]))
    lines.append("")
    lines += ["- **%s**: %s" % (name, sentence) for name, _, sentence in results]
    return lines + [""]
