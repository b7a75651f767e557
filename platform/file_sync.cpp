#include "platform/file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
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

// Files held open at once while their data is synced, well below any limit of open files.
constexpr std::size_t KFilesOpenAtOnce = 256;

// A file opened to sync it: read-only, so closing it cannot lose what was written.
struct TOpenForSync {
  int FFd;
  explicit TOpenForSync(const std::string& file) : FFd(open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)) {}
  ~TOpenForSync() {
    if (FFd >= 0) close(FFd);
  }
  TOpenForSync(const TOpenForSync&) = delete;
  TOpenForSync& operator=(const TOpenForSync&) = delete;
};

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

bool SyncFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  return close(fd) == 0 && synced;
}

std::vector<bool> SyncFilesAndFolders(const std::vector<std::string>& files, const std::vector<std::string>& folders) {
  // Not vector<bool>: its elements share bytes, and each thread writes its own.
  std::vector<char> synced(files.size() + folders.size(), 0);
  for (std::size_t from = 0; from < files.size(); from += KFilesOpenAtOnce) {
    const std::size_t count = std::min(files.size() - from, KFilesOpenAtOnce);
    std::vector<std::unique_ptr<TOpenForSync>> open;
    // Every file's writes queued for the disk first, without waiting: the syncs then wait
    // for writes that go out together instead of each starting its own.
    for (std::size_t i = 0; i < count; ++i) {
      open.push_back(std::make_unique<TOpenForSync>(files[from + i]));
      if (open.back()->FFd >= 0) sync_file_range(open.back()->FFd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    RunConcurrently(count, [&](std::size_t i) { synced[from + i] = open[i]->FFd >= 0 && fdatasync(open[i]->FFd) == 0; });
  }
  // The folders once their files are synced: the journal holding their new names has
  // mostly been committed by then.
  RunConcurrently(folders.size(), [&](std::size_t i) { synced[files.size() + i] = SyncFolder(folders[i]); });
  const bool foldersSynced = std::all_of(synced.begin() + static_cast<std::ptrdiff_t>(files.size()), synced.end(),
                                         [](char ok) { return ok != 0; });
  std::vector<bool> result(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) result[i] = foldersSynced && synced[i] != 0;
  return result;
}
