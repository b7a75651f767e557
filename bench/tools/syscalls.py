"""System calls by count, from `strace -c -f`: where a crawl's time goes in the kernel,
compared between Pelmor and the curl floor. Counts only; strace's own timings are skewed
by the tracing itself."""
import os
import shutil
import subprocess

import contenders


def parse_summary(path):
    """syscall name -> calls, from an strace -c table."""
    calls = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            # % time, seconds, usecs/call, calls, [errors,] syscall
            if len(fields) >= 5 and fields[3].isdigit() and not fields[-1].startswith("total"):
                calls[fields[-1]] = int(fields[3])
    return calls


def traced(argv, summary, stdout):
    subprocess.run(["strace", "-c", "-f", "-o", summary] + argv, stdout=stdout, stderr=subprocess.DEVNULL,
                   check=False, timeout=900)
    return parse_summary(summary)


def profile(cli, module, work, logs):
    """Syscall counts of one first crawl of `module` by pelmor-cli and of the same requests
    by curl; None when strace is missing."""
    if not shutil.which("strace"):
        return None
    folder = os.path.join(work, "runs", module, "strace")
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    log = os.path.join(logs, module + "-strace-pelmor.out")
    with open(log, "wb") as out:
        pelmor = traced([cli, "--mirror-root", folder, contenders.module_url(module)],
                        os.path.join(logs, module + "-strace-pelmor.txt"), out)
    targets = [line[3:] for line in open(log, encoding="utf-8", errors="replace").read().splitlines()
               if line.startswith(">> ")]
    config = os.path.join(logs, module + "-strace.curlrc")
    with open(config, "w") as f:
        f.write(contenders.curl_config(targets))
    curl = traced(["curl", "--config", config], os.path.join(logs, module + "-strace-curl.txt"),
                  subprocess.DEVNULL)
    shutil.rmtree(folder)
    return {"module": module, "requests": len(targets), "pelmor": pelmor, "curl": curl}
