"""What the benchmark ran on: cores, processor, memory, kernel, and the tree's commit."""
import os
import platform
import subprocess


def cpu_model():
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return platform.processor() or "unknown"


def memory_gib():
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) / (1 << 20)
    return 0.0


def commit(repo):
    head = subprocess.run(["git", "-C", repo, "rev-parse", "--short", "HEAD"], capture_output=True, text=True)
    dirty = subprocess.run(["git", "-C", repo, "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True)
    untracked = subprocess.run(["git", "-C", repo, "status", "--porcelain"], capture_output=True, text=True)
    text = head.stdout.strip() or "unknown"
    if dirty.stdout.strip() or untracked.stdout.strip() != dirty.stdout.strip():
        text += " with uncommitted changes"
    return text


def describe(repo):
    return {
        "cores": os.cpu_count(),
        "cpu": cpu_model(),
        "memory": "%.1f GiB" % memory_gib(),
        "kernel": "%s %s" % (platform.system(), platform.release()),
        "compiler": subprocess.run(["g++", "--version"], capture_output=True, text=True).stdout.splitlines()[0],
        "commit": commit(repo),
    }


if __name__ == "__main__":
    # The commit of a tree, as run.sh records it when it builds.
    import sys
    print(commit(sys.argv[1]))
