#include "mirror/durable_revisions.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

#include "mirror/revision_store.h"
#include "platform/file_sync.h"
#include "platform/thread_start.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

TDurableRevisions::~TDurableRevisions() { Finish(); }

bool TDurableRevisions::StartSyncer() {
  if (FSyncer.joinable()) return true;
  return StartThread(FSyncer, [this] { SyncLoop(); });
}

void TDurableRevisions::SyncLoop() {
  std::unique_lock lock(FLock);
  auto nextBatch = std::chrono::steady_clock::now();
  for (;;) {
    FSyncerIdle = true;
    FChanged.wait(lock, [&] { return FStopping || FKicked < FToSync.size(); });
    FSyncerIdle = false;
    if (FToSync.empty()) return;
    const auto now = std::chrono::steady_clock::now();
    if (FStopping || now >= nextBatch) {
      // Many files to a batch: the next one waits a while, unless the crawl is ending.
      nextBatch = now + KBatchPeriod;
      SyncPending(lock);
      continue;
    }
    StartPendingWriteback(lock);
    // The crawl does not wake the syncer for each file meanwhile, only when it is idle.
    FChanged.wait_until(lock, std::min(now + KWritebackPeriod, nextBatch), [&] { return FStopping; });
  }
}

void TDurableRevisions::StartPendingWriteback(std::unique_lock<std::mutex>& lock) {
  const std::vector<std::string> files(FToSync.begin() + static_cast<std::ptrdiff_t>(FKicked), FToSync.end());
  FKicked = FToSync.size();
  lock.unlock();
  StartWriteback(files);
  lock.lock();
}

void TDurableRevisions::SyncPending(std::unique_lock<std::mutex>& lock) {
  const std::uint64_t from = FSynced;
  const std::vector<std::string> files = std::move(FToSync);
  FToSync.clear();
  FKicked = 0;
  std::vector<std::string> folders;
  for (std::uint64_t entry = from; entry < from + files.size(); ++entry)
    folders.push_back(FEntries[entry - FStored].FFile.Folder());
  std::sort(folders.begin(), folders.end());
  folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
  RunBeforeSyncHook(files, folders);
  const TFileSystemSync* whole = FWholeSync ? &*FWholeSync : nullptr;
  lock.unlock();
  const std::vector<bool> synced = SyncFilesAndFolders(files, folders, whole);
  lock.lock();
  // Entries from FSynced on are the syncer's: the worker only appends after them.
  for (std::size_t i = 0; i < files.size(); ++i) FEntries[from + i - FStored].FDurable = synced[i];
  FSynced = from + files.size();
  FChanged.notify_all();
}

void TDurableRevisions::StoreDurable(std::unique_lock<std::mutex>& lock) {
  std::vector<TFileEntry> durable;
  while (FStored < FSynced) {
    TEntry entry = std::move(FEntries.front());
    FEntries.pop_front();
    // A later download of the same file replaced these bytes: only its revision may be named.
    const bool replaced = FLatest.at(entry.FFile.FLocalFile).FEntry != FStored;
    ++FStored;
    if (entry.FDurable && !replaced) durable.push_back(std::move(entry.FFile));
  }
  if (durable.empty()) return;
  // The stores are written without the lock: the syncer need not wait for them.
  lock.unlock();
  // A file removed meanwhile (its folder deleted by hand) is not named.
  std::erase_if(durable, [](const TFileEntry& file) { return !IsRegularFile(file.FLocalFile); });
  FStores.StoreRevisions(durable);
  lock.lock();
}

void TDurableRevisions::Record(const TFileEntry& file) {
  // What StoreDurable takes out is written with FLock released: FStoring keeps a second
  // crawl thread from writing a later batch before this one is written.
  std::lock_guard storing(FStoring);
  std::unique_lock lock(FLock);
  FEntries.push_back({file, false});
  FLatest[file.FLocalFile] = {FRecorded, file.FRevision};
  ++FRecorded;
  FToSync.push_back(file.FLocalFile);
  if (!FWholeSync) FWholeSync.emplace(file.Folder());
  if (StartSyncer()) {
    if (FSyncerIdle) FChanged.notify_all();
  } else {
    // No thread to spare: sync here, at the cost of a wait per file.
    SyncPending(lock);
  }
  StoreDurable(lock);
}

bool TDurableRevisions::Holds(const std::string& localFile, const std::string& revision) {
  std::lock_guard lock(FLock);
  const auto latest = FLatest.find(localFile);
  return latest != FLatest.end() && latest->second.FRevision == revision;
}

void TDurableRevisions::Finish() {
  std::lock_guard storing(FStoring);
  std::unique_lock lock(FLock);
  if (FSyncer.joinable()) {
    FStopping = true;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FSynced == FRecorded; });
    lock.unlock();
    FSyncer.join();
    lock.lock();
    FStopping = false;
    FSyncerIdle = false;
  }
  // Not held between crawls: an idle window must not keep the mirror's disk busy.
  FWholeSync.reset();
  StoreDurable(lock);
  FLatest.clear();
}
