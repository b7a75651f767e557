"""Checks of each contender's result against the generated site: the same files with the
same bytes, before a run's time may count. Each check returns a list of problems."""
import filecmp
import os
import urllib.parse

SCRIPT_DIR = os.path.join("cgi-bin", "viewcvs.cgi")
WGET_QUERY = "&content-type=text%2Fvnd.viewcvs-markup"


def expected_files(plan, module, state):
    """Relative path -> revision of every file of the module in that state."""
    key = "rev%d" % state
    return {path: e[key] for path, e in plan[module]["files"].items()}


def walk_files(root):
    found = []
    for folder, _dirs, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return found


def same_bytes(path, site_root, rel):
    expected = os.path.join(site_root, rel)
    return os.path.getsize(path) == os.path.getsize(expected) and filecmp.cmp(path, expected, shallow=False)


def read_store(path):
    """The [rev] section of a Pelmor.ini as a dict."""
    values = {}
    with open(path, "rb") as f:
        for line in f.read().decode("latin-1").splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = value.strip()
    return values


def check_pelmor(mirror_root, plan, module, state, site_root):
    """Every file of the module at its current bytes, nothing else but one store per
    directory, and each store recording the current revision of each of its files."""
    problems = []
    base = os.path.join(mirror_root, SCRIPT_DIR)
    expected = expected_files(plan, module, state)
    stores = {}
    seen = set()
    for rel in walk_files(os.path.join(base, module)):
        rel = module + "/" + rel
        if os.path.basename(rel) == "Pelmor.ini":
            stores[os.path.dirname(rel)] = read_store(os.path.join(base, rel))
            continue
        if rel not in expected:
            problems.append("pelmor: unexpected file " + rel)
            continue
        seen.add(rel)
        if not same_bytes(os.path.join(base, rel), site_root, rel):
            problems.append("pelmor: wrong bytes in " + rel)
    problems += ["pelmor: missing " + rel for rel in sorted(set(expected) - seen)]
    for rel, rev in sorted(expected.items()):
        stored = stores.get(os.path.dirname(rel), {}).get(os.path.basename(rel))
        if stored != rev:
            problems.append("pelmor: store holds %r for %s, not %s" % (stored, rel, rev))
    return problems[:20]


def check_wget(mirror_root, plan, module, state, site_root, host="127.0.0.1"):
    """Every file of the module at its current revision, with its bytes; besides them only
    the listing pages and files of earlier revisions of the same names. wget wrote them
    under a folder named after the host."""
    problems = []
    base = os.path.join(mirror_root, host, SCRIPT_DIR)
    expected = expected_files(plan, module, state)
    seen = set()
    for rel in walk_files(os.path.join(base, module)):
        full = os.path.join(base, module, rel)
        rel = module + "/" + rel
        if os.path.basename(rel) == "index.html":
            continue
        name, _, query = rel.partition("?rev=")
        rev, _, rest = query.partition("&")
        if "&" + rest != WGET_QUERY or name not in expected:
            problems.append("wget: unexpected file " + rel)
        elif rev == expected[name]:
            seen.add(name)
            if not same_bytes(full, site_root, name):
                problems.append("wget: wrong bytes in " + rel)
        elif state == 0 or rev != plan[module]["files"][name]["rev0"]:
            problems.append("wget: file of a revision never listed: " + rel)
    problems += ["wget: missing " + rel for rel in sorted(set(expected) - seen)]
    return problems[:20]


def file_target(rel, rev):
    return "/" + SCRIPT_DIR.replace(os.sep, "/") + "/" + urllib.parse.quote(rel, safe="/_,.-") + "?rev=" + rev


def check_curl(result, targets, plan, module, state):
    """One 200 per target, and for every file target exactly the file's size."""
    sizes = {file_target(rel, e["rev%d" % state]): e["size%d" % state] for rel, e in plan[module]["files"].items()}
    transfers = result["transfers"]
    if len(transfers) != len(targets):
        return ["curl: %d transfers for %d targets" % (len(transfers), len(targets))]
    problems = []
    for target, (status, size) in zip(targets, transfers):
        if status != 200:
            problems.append("curl: %s answered %d" % (target, status))
        elif "?" in target and sizes.get(target) != size:
            problems.append("curl: %s gave %d bytes, not %s" % (target, size, sizes.get(target)))
    return problems[:20]


def expected_targets(plan, module, state, fetched):
    """The file targets a crawl must request: every file (`fetched` = None) or those named."""
    files = plan[module]["files"]
    names = files if fetched is None else fetched
    return sorted(file_target(rel, files[rel]["rev%d" % state]) for rel in names)
