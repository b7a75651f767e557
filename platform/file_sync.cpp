#include "platform/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace {

using THook = std::function<void(const std::vector<std::string>&, const std::vector<std::string>&)>;

THook& BeforeSyncHook() {
  static THook hook;
  return hook;
}

// Syncs in flight at once. A sync mostly waits for the disk and the file system's journal,
// which commits the changes of all the syncs waiting on it together: many in flight cost
// little more than one.
constexpr std::size_t KSyncsInFlight = 32;

bool SyncFileData(const std::string& file) {
  const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fdatasync(fd) == 0;
  return close(fd) == 0 && synced;
}

// Runs job(i) for every i below count on up to KSyncsInFlight threads; on the calling thread
// alone when no thread can be started.
template <class TJob>
void RunConcurrently(std::size_t count, TJob job) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) job(i);
  };
  std::vector<std::thread> threads;
  const std::size_t wanted = std::min(count, KSyncsInFlight);
  for (std::size_t t = 1; t < wanted; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  for (auto& thread : threads) thread.join();
}

}  // namespace

void SetBeforeSyncHook(THook hook) { BeforeSyncHook() = std::move(hook); }

void RunBeforeSyncHook(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
  if (const auto& hook = BeforeSyncHook()) hook(files, folders);
}

void StartWriteback(const std::vector<std::string>& files) {
  for (const auto& file : files) {
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    // Only a start: no wait for the disk, nothing made durable. Failure costs nothing.
    [[maybe_unused]] const int started = sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    close(fd);
  }
}

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

std::vector<bool> SyncFilesAndFolders(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                                      const TFileSystemSync* whole) {
  if (whole != nullptr && files.size() >= KWholeSyncFrom && LittleUnwrittenData())
    if (auto synced = whole->Sync(files, folders)) return std::move(*synced);
  // One pass over files and folders alike: the store lines wait for all of them anyway, and
  // the more syncs wait on the journal together, the fewer commits it makes.
  // Not vector<bool>: its elements share bytes, and each thread writes its own.
  std::vector<char> synced(files.size() + folders.size(), 0);
  RunConcurrently(synced.size(), [&](std::size_t i) {
    synced[i] = i < files.size() ? SyncFileData(files[i]) : SyncFolder(folders[i - files.size()]);
  });
  const bool foldersSynced = std::all_of(synced.begin() + static_cast<std::ptrdiff_t>(files.size()), synced.end(),
                                         [](char ok) { return ok != 0; });
  std::vector<bool> result(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) result[i] = foldersSynced && synced[i] != 0;
  return result;
}
