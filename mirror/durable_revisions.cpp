#include "mirror/durable_revisions.h"

#include <sys/stat.h>

#include <chrono>

#include "mirror/revision_store.h"
#include "mirror/url_path.h"
#include "platform/file_sync.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TDurableRevisions::~TDurableRevisions() { Finish(); }

bool TDurableRevisions::StartSyncer() {
  if (FSyncer.joinable()) return true;
  try {
    FSyncer = std::thread([this] { SyncLoop(); });
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void TDurableRevisions::SyncLoop() {
  TFileSystemSync sync;
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [&] { return FStopping || FRecorded > FSynced; });
    if (FRecorded == FSynced) return;
    const auto started = std::chrono::steady_clock::now();
    SyncPending(lock, sync);
    // Many files to a sync: the next batch waits a while, unless the crawl is ending.
    FChanged.wait_until(lock, started + KBatchPeriod, [&] { return FStopping; });
  }
}

void TDurableRevisions::SyncPending(std::unique_lock<std::mutex>& lock, TFileSystemSync& sync) {
  const std::uint64_t upTo = FRecorded;
  const std::vector<std::string> folders = std::move(FNewFolders);
  FNewFolders.clear();
  RunBeforeSyncHook();
  lock.unlock();
  bool synced = true;
  for (const auto& folder : folders) synced = sync.Watch(folder) && synced;
  synced = sync.Sync() && synced;
  lock.lock();
  // Entries from FSynced on are the syncer's: the worker only appends after them.
  for (std::uint64_t i = FSynced; i < upTo; ++i) FEntries[i - FStored].FDurable = synced;
  FSynced = upTo;
  FChanged.notify_all();
}

void TDurableRevisions::StoreDurable(std::unique_lock<std::mutex>& lock) {
  std::vector<TEntry> durable;
  while (FStored < FSynced) {
    TEntry entry = std::move(FEntries.front());
    FEntries.pop_front();
    // A later download of the same file replaced these bytes: only its revision may be named.
    const auto waiting = FWaiting.find(entry.FLocalFile);
    const bool replaced = waiting->second.FEntry != FStored;
    if (!replaced) FWaiting.erase(waiting);
    ++FStored;
    if (entry.FDurable && !replaced) durable.push_back(std::move(entry));
  }
  // The stores are written without the lock: the syncer need not wait for them.
  lock.unlock();
  // A file removed meanwhile (its folder deleted by hand) is not named.
  for (const auto& entry : durable)
    if (IsRegularFile(entry.FLocalFile)) StoreRevision(entry.FLocalFile, entry.FStoreKey, entry.FRevision);
  lock.lock();
}

void TDurableRevisions::Record(const std::string& localFile, const std::string& storeKey,
                               const std::string& revision) {
  std::unique_lock lock(FLock);
  FEntries.push_back({localFile, storeKey, revision, false});
  FWaiting[localFile] = {FRecorded, revision};
  ++FRecorded;
  const std::string_view folder = DirectoryPart(localFile);
  if (folder != FLastFolder) {
    FLastFolder = folder;
    FNewFolders.push_back(FLastFolder);
  }
  if (StartSyncer()) {
    FChanged.notify_all();
  } else {
    // No thread to spare: sync here, at the cost of a wait per file.
    TFileSystemSync sync;
    FLastFolder.clear();
    SyncPending(lock, sync);
  }
  StoreDurable(lock);
}

bool TDurableRevisions::Holds(const std::string& localFile, const std::string& revision) {
  std::lock_guard lock(FLock);
  const auto waiting = FWaiting.find(localFile);
  return waiting != FWaiting.end() && waiting->second.FRevision == revision;
}

void TDurableRevisions::Finish() {
  std::unique_lock lock(FLock);
  if (FSyncer.joinable()) {
    FStopping = true;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FSynced == FRecorded; });
    lock.unlock();
    FSyncer.join();
    lock.lock();
    FStopping = false;
    FNewFolders.clear();
    FLastFolder.clear();
  }
  StoreDurable(lock);
}
