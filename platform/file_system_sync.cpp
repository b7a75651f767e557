#include "platform/file_system_sync.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/kernel_facts.h"

namespace {

// File systems whose whole sync writes and waits for everything, as each file's sync would.
// Others are left to the syncs per file: a file system in user space, for one, may be
// asked for each file's sync but not for a whole one.
bool SyncsWholeFaithfully(int fd) {
  struct statfs fs;
  if (fstatfs(fd, &fs) != 0) return false;
  const auto type = static_cast<unsigned long>(fs.f_type);
  return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == BTRFS_SUPER_MAGIC;
}

}  // namespace

bool LittleUnwrittenData() {
  const auto unwritten = UnwrittenBytesNow();
  return unwritten && *unwritten <= KUnwrittenLimit;
}

TFileSystemSync::TFileSystemSync(const std::string& folder) {
  // Before 5.8 a whole sync returns success whatever its write-back met.
  if (!KernelIsAtLeast(5, 8)) return;
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0 || !SyncsWholeFaithfully(fd)) {
    close(fd);
    return;
  }
  FFd = fd;
  FDevice = st.st_dev;
}

TFileSystemSync::~TFileSystemSync() {
  if (FFd >= 0) close(FFd);
}

std::optional<std::vector<bool>> TFileSystemSync::Sync(const std::vector<std::string>& files,
                                                       const std::vector<std::string>& folders) const {
  if (FFd < 0) return std::nullopt;
  bool foldersThere = true;
  for (const auto& folder : folders) {
    struct stat st;
    if (stat(folder.empty() ? "." : folder.c_str(), &st) != 0) {
      // Not there: its own sync would fail too, so nothing of the batch is durable.
      foldersThere = false;
      continue;
    }
    // Elsewhere (a file system mounted inside the mirror): synced one by one.
    if (st.st_dev != FDevice) return std::nullopt;
    foldersThere = foldersThere && S_ISDIR(st.st_mode);
  }
  std::vector<bool> synced(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    struct stat st;
    // Taken by its own name, as its sync would open it: a link is not followed.
    if (lstat(files[i].c_str(), &st) != 0) continue;
    if (st.st_dev != FDevice) return std::nullopt;
    synced[i] = foldersThere && S_ISREG(st.st_mode);
  }
  if (syncfs(FFd) != 0) return std::vector<bool>(files.size());
  return synced;
}
