#!/usr/bin/python3
"""Writes synthetic repository sites for the sample server: a folder per module plus the
REVISIONS manifest, in two states (s0 as first crawled, s1 with a share of the files at a
new revision with new bytes), and plan.json describing both for the checks.

  gen_site.py --out DIR --module small=10x20 --module flat=1x10000 [--changed-percent 1]
              [--big g1=1024]   (a module holding one file of that many MiB)

A module NAME=DxF has D directories of F files each; with D = 1 the files sit in the
module's own directory. Sizes follow a log-normal spread around a few KiB, with a few
files of several MiB, a few empty ones, and some names that need percent-encoding.
"""
import argparse
import json
import os
import random
import sys

POOL_BYTES = 16 << 20
EXTENSIONS = [".c", ".c", ".h", ".txt", "", ".py", ".html", ".bin"]
STEMS = ["main", "util", "parse", "io", "buf", "list", "net", "doc", "conf", "test"]
AUTHORS = ["alice", "bob", "carol"]
# Names a listing must percent-encode in its links.
ODD_NAMES = ["read me {}.txt", "100% {}.txt", "a&b {}.txt"]


def make_pools(rng):
    """Text and binary byte pools that file contents are sliced from."""
    words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
             for _ in range(4000)]
    lines = []
    size = 0
    while size < POOL_BYTES:
        line = b" ".join(rng.choice(words) for _ in range(rng.randint(0, 12))) + b"\n"
        lines.append(line)
        size += len(line)
    text = b"".join(lines)
    return {"text": text + text, "binary": rng.randbytes(POOL_BYTES) * 2}


def file_size(rng, large):
    if large:
        return rng.randint(1 << 20, 6 << 20)
    return min(int(rng.lognormvariate(8.0, 1.3)), 1 << 20)


def content_of(pools, path, revision, size, seed):
    """The bytes of one file at one revision: a header line naming both, then pool bytes."""
    kind = "binary" if path.endswith(".bin") else "text"
    head = ("%s revision %s\n" % (path, revision)).encode()
    if size == 0:
        return b""
    body_size = max(size - len(head), 0)
    start = seed % POOL_BYTES
    return (head + pools[kind][start:start + body_size])[:size]


def directory_paths(module, count):
    """Relative directory paths of a module: a tree five wide at the top, four below."""
    if count == 1:
        return [module]
    paths = []
    for i in range(count):
        name = "dir%02d" % i
        paths.append(module + "/" + name if i < 5 else paths[(i - 5) // 4] + "/" + name)
    return paths


def file_names(rng, count):
    names = []
    for j in range(count):
        if j < len(ODD_NAMES) and count >= 20:
            names.append(ODD_NAMES[j].format(j))
            continue
        ext = EXTENSIONS[rng.randrange(len(EXTENSIONS))]
        names.append("%s%04d%s" % (STEMS[j % len(STEMS)], j, ext))
    return names


def plan_module(rng, module, dirs, files_per_dir, changed_percent):
    entries = {}
    for d in directory_paths(module, dirs):
        for name in file_names(rng, files_per_dir):
            major_minor = "1.1.1.1" if rng.random() < 0.05 else "1.%d" % rng.randint(1, 20)
            entries[d + "/" + name] = {"rev0": major_minor, "rev1": major_minor,
                                       "size0": file_size(rng, False), "seed0": rng.getrandbits(40)}
    paths = sorted(entries)
    large = max(1, len(paths) // 500)
    picked = rng.sample(paths, large + 2)
    for p in picked[:large]:
        entries[p]["size0"] = file_size(rng, True)
    for p in picked[large:]:
        entries[p]["size0"] = 0
    for p in rng.sample(paths, max(1, round(len(paths) * changed_percent / 100))):
        e = entries[p]
        e["rev1"] = "1.2" if e["rev0"] == "1.1.1.1" else "1.%d" % (int(e["rev0"].split(".")[1]) + 1)
    for e in entries.values():
        e["size1"] = e["size0"] if e["rev1"] == e["rev0"] else file_size(rng, e["size0"] > (1 << 20))
        e["seed1"] = e["seed0"] if e["rev1"] == e["rev0"] else rng.getrandbits(40)
    return {"dirs": directory_paths(module, dirs), "files": entries}


def write_state(out, plan, pools, state):
    root = os.path.join(out, "s%d" % state)
    manifest = ["# path\trevision\tauthor\tlog"]
    for module in plan.values():
        for d in module["dirs"]:
            os.makedirs(os.path.join(root, d), exist_ok=True)
        for path, e in sorted(module["files"].items()):
            rev = e["rev%d" % state]
            target = os.path.join(root, path)
            earlier = os.path.join(out, "s0", path)
            if state == 1 and rev == e["rev0"]:
                os.link(earlier, target)
            elif path.endswith("/big.bin"):
                write_big(target, e["size0"])
            else:
                with open(target, "wb") as f:
                    f.write(content_of(pools, path, rev, e["size%d" % state], e["seed%d" % state]))
            author = AUTHORS[len(path) % len(AUTHORS)]
            manifest.append("%s\t%s\t%s\trevision %s of %s" % (path, rev, author, rev, os.path.basename(path)))
    with open(os.path.join(root, "REVISIONS"), "w") as f:
        f.write("\n".join(manifest) + "\n")


def plan_big(name, mib):
    """A module holding one file of `mib` MiB, unchanged in s1."""
    size = mib << 20
    return {"dirs": [name], "files": {name + "/big.bin": {"rev0": "1.1", "rev1": "1.1", "size0": size,
                                                          "size1": size, "seed0": 0, "seed1": 0}}}


def write_big(path, size):
    """Distinct 1 MiB blocks, written as a stream so the file is never held whole."""
    block = random.Random(size).randbytes(1 << 20)
    with open(path, "wb") as f:
        for i in range(size >> 20):
            f.write(i.to_bytes(8, "little") + block[8:])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True)
    parser.add_argument("--module", action="append", default=[], help="NAME=DxF")
    parser.add_argument("--big", action="append", default=[], help="NAME=MIB: one file of MIB MiB")
    parser.add_argument("--changed-percent", type=float, default=1.0)
    parser.add_argument("--seed", type=int, default=6)
    args = parser.parse_args()
    if os.path.exists(args.out):
        sys.exit("gen_site.py: %s exists already" % args.out)
    rng = random.Random(args.seed)
    plan = {}
    for item in args.module:
        name, shape = item.split("=")
        dirs, files = (int(x) for x in shape.split("x"))
        plan[name] = plan_module(rng, name, dirs, files, args.changed_percent)
    for item in args.big:
        name, mib = item.split("=")
        plan[name] = plan_big(name, int(mib))
    pools = make_pools(rng)
    for state in (0, 1):
        write_state(args.out, plan, pools, state)
    with open(os.path.join(args.out, "plan.json"), "w") as f:
        json.dump(plan, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    main()
