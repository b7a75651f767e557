/*
 * Moves the process into network and mount namespaces of its own and turns on loopback there. The
 * outcome stays in one string, empty on success, which the skip macro reads later, so entry has to
 * come first.
 */
#include "tests/support/private_network.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

// Starts non-empty, so a program that never entered counts as having no network.
std::string gProblem = "not entered yet";

bool WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  // The flush brings out a refused /proc write here, while it can still be returned.
  return static_cast<bool>(out.flush());
}

std::string BringUpLoopback() {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string("socket: ") + std::strerror(errno);
  ifreq req{};
  std::strncpy(req.ifr_name, "lo", IFNAMSIZ - 1);
  std::string problem;
  if (ioctl(fd, SIOCGIFFLAGS, &req) < 0) problem = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
  req.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (problem.empty() && ioctl(fd, SIOCSIFFLAGS, &req) < 0)
    problem = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
  close(fd);
  return problem;
}

}  // namespace

std::string EnterPrivateNetwork() {
  // Read before unshare: in a new user namespace without a map, both ids would read as the
  // overflow id.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
      return gProblem = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
  } else {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
      return gProblem = std::string("unshare(CLONE_NEWUSER|CLONE_NEWNET): ") + std::strerror(errno);
    // An unprivileged process may write gid_map only once setgroups is denied. For uid 1000 the
    // uid_map line is "0 1000 1": root inside, 1000 outside.
    WriteFile("/proc/self/setgroups", "deny");
    if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
      return gProblem = "cannot map the user into its namespace";
  }
  return gProblem = BringUpLoopback();
}

const std::string& PrivateNetworkProblem() { return gProblem; }

bool IsMachineRoot() {
  std::ifstream map("/proc/self/uid_map");
  // Starting at 1 makes an unreadable map give false.
  std::uint64_t inside = 1, outside = 1, count = 0;
  map >> inside >> outside >> count;
  return geteuid() == 0 && inside == 0 && outside == 0 && count == 4294967295u;
}
