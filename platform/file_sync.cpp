#include "platform/file_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()>& BeforeSyncHook() {
  static std::function<void()> hook;
  return hook;
}

bool SyncOpened(int fd, bool dataOnly) {
  if (fd < 0) return false;
  const bool synced = (dataOnly ? fdatasync(fd) : fsync(fd)) == 0;
  return close(fd) == 0 && synced;
}

}  // namespace

void SetBeforeSyncHook(std::function<void()> hook) { BeforeSyncHook() = std::move(hook); }

void RunBeforeSyncHook() {
  if (const auto& hook = BeforeSyncHook()) hook();
}

bool SyncFileData(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return false;
  }
  return SyncOpened(fd, true);
}

bool SyncFolder(const std::string& folder) {
  return SyncOpened(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), false);
}
