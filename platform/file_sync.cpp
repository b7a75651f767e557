#include "platform/file_sync.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<void()>& BeforeSyncHook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

void SetBeforeSyncHook(std::function<void()> hook) { BeforeSyncHook() = std::move(hook); }

void RunBeforeSyncHook() {
  if (const auto& hook = BeforeSyncHook()) hook();
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

TFileSystemSync::~TFileSystemSync() {
  for (const int fd : FFolders) close(fd);
}

bool TFileSystemSync::Watch(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat added;
  if (fstat(fd, &added) != 0) {
    close(fd);
    return false;
  }
  for (const int held : FFolders) {
    struct stat st;
    if (fstat(held, &st) == 0 && st.st_dev == added.st_dev) {
      close(fd);
      return true;
    }
  }
  FFolders.push_back(fd);
  return true;
}

bool TFileSystemSync::Sync() const {
  bool synced = true;
  for (const int fd : FFolders) synced = syncfs(fd) == 0 && synced;
  return synced;
}
