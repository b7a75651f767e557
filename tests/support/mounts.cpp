/*
 * Creates real kernel mounts so that a test can meet a read-only folder, a full disk or a replaced
 * file. Each mounting function first makes the mount tree private, then mounts, and returns either
 * an empty string or the step that failed with the system's error text. A mount stays until
 * Unmount is given the same path.
 */
#include "tests/support/mounts.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace {

std::string MakePrivate() {
  // Mounts made here must not leak back into the machine's namespace.
  static const std::string problem =
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 ? "" : std::strerror(errno);
  return problem;
}

}  // namespace

std::string MountReadOnly(const std::string& folder) {
  if (auto problem = MakePrivate(); !problem.empty()) return "private mounts: " + problem;
  if (mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return std::string("bind mount: ") + std::strerror(errno);
  // A first bind call ignores MS_RDONLY, so the flag takes effect only through this remount of the
  // bind.
  if (mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
    // The error text is copied before umount2 can change errno.
    const std::string why = std::strerror(errno);
    umount2(folder.c_str(), MNT_DETACH);
    return "read-only remount: " + why;
  }
  return {};
}

std::string MountSmallDisk(const std::string& folder, std::size_t bytes) {
  if (auto problem = MakePrivate(); !problem.empty()) return "private mounts: " + problem;
  const std::string options = "size=" + std::to_string(bytes);
  if (mount("pelmor-test", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string("tmpfs: ") + std::strerror(errno);
  return {};
}

std::string MountFileOver(const std::string& source, const std::string& target) {
  if (auto problem = MakePrivate(); !problem.empty()) return "private mounts: " + problem;
  if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
    return std::string("bind mount: ") + std::strerror(errno);
  return {};
}

void Unmount(const std::string& folder) { umount2(folder.c_str(), MNT_DETACH); }
