#!/usr/bin/python3
"""The references of the delayed-link benchmark: fetches a crawl's targets with libcurl,
up to N transfers at once, as a crawler with N connections would order them: a target is
started only once the listing that names it (the target of its parent folder) has been
read whole; listings go before files among the targets ready. Bodies are discarded.

  fanout.py --base http://HOST --targets FILE --parallel 8 --mode fresh|persistent --out OUT.json

--mode fresh: HTTP/1.0, a new connection for every request (none is reused).
--mode persistent: HTTP/1.1 keep-alive, at most N connections, each reused.

OUT.json holds "transfers" ([status, body bytes] per target, in the order of FILE), "started"
and "ended" (seconds from the first start) and "span_s" (first start to last end)."""
import argparse
import collections
import json
import time

import pycurl


def parent_of(target):
    """The listing target that names `target`: its folder's, ending in "/"."""
    path = target.split("?", 1)[0].rstrip("/")
    return path.rsplit("/", 1)[0] + "/"


def schedule(targets):
    """(roots, children): the targets named by no target of the crawl, and for each listing
    the indices of the targets it names, both in the crawl's order."""
    index = {t: i for i, t in enumerate(targets)}
    children = collections.defaultdict(list)
    roots = []
    for i, target in enumerate(targets):
        parent = index.get(parent_of(target))
        if parent is None or parent == i:
            roots.append(i)
        else:
            children[parent].append(i)
    return roots, children


class Ready:
    """Targets that may start: listings first, then files, each in the crawl's order."""

    def __init__(self, targets):
        self.targets = targets
        self.queues = (collections.deque(), collections.deque())

    def add(self, i):
        self.queues["?" in self.targets[i]].append(i)

    def pop(self):
        for queue in self.queues:
            if queue:
                return queue.popleft()
        return None


def make_handle(mode):
    handle = pycurl.Curl()
    handle.setopt(pycurl.WRITEFUNCTION, lambda _data: None)
    handle.setopt(pycurl.PATH_AS_IS, 1)
    handle.setopt(pycurl.NOSIGNAL, 1)
    handle.setopt(pycurl.TIMEOUT, 120)
    if mode == "fresh":
        handle.setopt(pycurl.HTTP_VERSION, pycurl.CURL_HTTP_VERSION_1_0)
        handle.setopt(pycurl.FRESH_CONNECT, 1)
        handle.setopt(pycurl.FORBID_REUSE, 1)
    else:
        handle.setopt(pycurl.HTTP_VERSION, pycurl.CURL_HTTP_VERSION_1_1)
    return handle


def fetch(base, targets, parallel, mode):
    roots, children = schedule(targets)
    ready = Ready(targets)
    for i in roots:
        ready.add(i)
    multi = pycurl.CurlMulti()
    multi.setopt(pycurl.M_MAX_TOTAL_CONNECTIONS, parallel)
    multi.setopt(pycurl.M_MAXCONNECTS, parallel)
    idle = [make_handle(mode) for _ in range(parallel)]
    busy = {}
    transfers = [[0, 0] for _ in targets]
    started, ended = [None] * len(targets), [None] * len(targets)
    origin = time.perf_counter()

    def finish(handle, ok):
        i = busy.pop(handle)
        ended[i] = time.perf_counter() - origin
        if ok:
            transfers[i] = [handle.getinfo(pycurl.RESPONSE_CODE), int(handle.getinfo(pycurl.SIZE_DOWNLOAD))]
            # A listing that failed names nothing that could be fetched.
            if transfers[i][0] == 200:
                for child in children.get(i, []):
                    ready.add(child)
        multi.remove_handle(handle)
        idle.append(handle)

    while True:
        while idle:
            i = ready.pop()
            if i is None:
                break
            handle = idle.pop()
            handle.setopt(pycurl.URL, base + targets[i])
            busy[handle] = i
            started[i] = time.perf_counter() - origin
            multi.add_handle(handle)
        if not busy:
            break
        while multi.perform()[0] == pycurl.E_CALL_MULTI_PERFORM:
            pass
        _, done, failed = multi.info_read()
        for handle in done:
            finish(handle, True)
        for handle, _code, _message in failed:
            finish(handle, False)
        if not done and not failed:
            multi.select(1.0)
    spent = [e for e in ended if e is not None]
    return {"transfers": transfers, "started": started, "ended": ended,
            "span_s": max(spent) if spent else 0.0}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--base", required=True)
    parser.add_argument("--targets", required=True, help="one target a line, in the crawl's order")
    parser.add_argument("--parallel", type=int, default=8)
    parser.add_argument("--mode", choices=("fresh", "persistent"), required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    with open(args.targets) as f:
        targets = f.read().splitlines()
    result = fetch(args.base, targets, args.parallel, args.mode)
    with open(args.out, "w") as f:
        json.dump(result, f)


if __name__ == "__main__":
    main()
