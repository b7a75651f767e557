"""A network link with a fixed delay for the benchmark: two network namespaces, each with a
vde_switch whose tap interface lives in it, the two switches joined by one wirefilter that
holds every frame for half the round trip in each direction, and with a bandwidth cap
delivers at most that many bytes a second each way. Must run as root. Every
process it starts runs under `timeout` and inside one of the two namespaces, reads its
console from a pipe this process holds (so it ends when this process does), and is ended
with the namespaces when the link is closed."""
import ctypes
import os
import signal
import socket
import statistics
import subprocess
import time

CLONE_NEWNET = 0x40000000
SERVER_ADDRESS = "10.77.0.1"
CLIENT_ADDRESS = "10.77.0.2"
PREFIX = 24
TAP = "tap0"
NETNS_DIR = "/run/netns"

_libc = ctypes.CDLL(None, use_errno=True)


def set_network_namespace(fd):
    """Moves this thread (the whole process, as long as it has one thread) into the network
    namespace open at fd; raises OSError."""
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, "setns: " + os.strerror(error))


def ip(*args):
    subprocess.run(["ip"] + list(args), check=True, stdin=subprocess.DEVNULL, capture_output=True)


class DelayedLink:
    """`with DelayedLink(name, folder, rtt_ms, lifetime_s) as link:` the namespaces
    NAME-srv (address SERVER_ADDRESS) and NAME-cli (CLIENT_ADDRESS), joined with rtt_ms of
    round trip on top of the path's own, and with `bandwidth` (wirefilter's -b: bytes a
    second, "256K" for 256 KiB) at most that. This process stays in its own namespace until
    it calls enter()."""

    def __init__(self, name, folder, rtt_ms, lifetime_s, bandwidth=None):
        self.names = {"server": name + "-srv", "client": name + "-cli"}
        self.addresses = {"server": SERVER_ADDRESS, "client": CLIENT_ADDRESS}
        self.folder = folder
        self.rtt_ms = rtt_ms
        self.bandwidth = bandwidth
        self.lifetime_s = lifetime_s
        self.processes = []
        self.home = None

    def __enter__(self):
        try:
            self.up()
        except BaseException:
            self.down()
            raise
        return self

    def __exit__(self, *_):
        self.down()

    def switch_socket(self, side):
        return os.path.join(self.folder, "switch-" + side)

    def start(self, side, argv, log_name):
        """Starts argv inside the side's namespace under the link's time limit."""
        log = open(os.path.join(self.folder, log_name), "wb")
        argv = ["ip", "netns", "exec", self.names[side], "timeout", "-k", "5", str(self.lifetime_s)] + argv
        process = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        self.processes.append(process)
        return process

    def wait_for(self, what, ready, timeout_s=10):
        deadline = time.monotonic() + timeout_s
        while not ready():
            if time.monotonic() > deadline or any(p.poll() is not None for p in self.processes):
                raise RuntimeError("the delayed link did not come up: no %s (logs in %s)" % (what, self.folder))
            time.sleep(0.05)

    def up(self):
        os.makedirs(self.folder, exist_ok=True)
        self.home = os.open("/proc/self/ns/net", os.O_RDONLY)
        for side, name in self.names.items():
            if os.path.exists(os.path.join(NETNS_DIR, name)):
                raise RuntimeError("network namespace %s exists already" % name)
            ip("netns", "add", name)
        for side in self.names:
            self.start(side, ["vde_switch", "--sock", self.switch_socket(side), "--tap", TAP], "switch-%s.log" % side)
        for side, name in self.names.items():
            self.wait_for("switch on the %s side" % side,
                          lambda s=side, n=name: os.path.exists(os.path.join(self.switch_socket(s), "ctl")) and
                          subprocess.run(["ip", "-n", n, "link", "show", TAP], capture_output=True).returncode == 0)
        # The same delay each way, so a round trip holds rtt_ms of it whichever side sends first.
        half = "%g" % (self.rtt_ms / 2)
        cap = ["-b", self.bandwidth] if self.bandwidth else []
        self.start("server", ["wirefilter", "--vde-plug", "%s:%s" % (self.switch_socket("server"),
                                                                     self.switch_socket("client")), "-d", half] + cap,
                   "wirefilter.log")
        for side, name in self.names.items():
            ip("-n", name, "link", "set", "lo", "up")
            ip("-n", name, "addr", "add", "%s/%d" % (self.addresses[side], PREFIX), "dev", TAP)
            ip("-n", name, "link", "set", TAP, "up")

    def enter(self, side):
        """Moves this process into the side's namespace ("server" or "client")."""
        fd = os.open(os.path.join(NETNS_DIR, self.names[side]), os.O_RDONLY)
        try:
            set_network_namespace(fd)
        finally:
            os.close(fd)

    def leave(self):
        set_network_namespace(self.home)

    def round_trips(self, port, count=15):
        """Times of TCP connects to the server's port from this process's namespace, in ms;
        the first connect, which also resolves the neighbour's address, is left out."""
        times = []
        for i in range(count + 1):
            start = time.perf_counter()
            socket.create_connection((SERVER_ADDRESS, port), timeout=10).close()
            if i:
                times.append((time.perf_counter() - start) * 1e3)
        return times

    def down(self):
        if self.home is not None:
            self.leave()
        for process in self.processes:
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
        for name in self.names.values():
            if not os.path.exists(os.path.join(NETNS_DIR, name)):
                continue
            # Whatever was started in a namespace and still runs there ends with it.
            pids = subprocess.run(["ip", "netns", "pids", name], capture_output=True, text=True).stdout.split()
            for pid in pids:
                try:
                    os.kill(int(pid), signal.SIGKILL)
                except ProcessLookupError:
                    pass
            subprocess.run(["ip", "netns", "del", name], capture_output=True)
        if self.home is not None:
            os.close(self.home)
            self.home = None
        self.processes = []


def check_round_trip(times_ms, rtt_ms):
    """The median connect time, and a problem when it is off the nominal round trip by
    more than 2 ms + 10%."""
    median = statistics.median(times_ms)
    problem = None
    if abs(median - rtt_ms) > 2 + 0.1 * rtt_ms:
        problem = "TCP connect takes %.1f ms, not the %d ms round trip asked for" % (median, rtt_ms)
    return median, problem
