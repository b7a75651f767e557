#include "mirror/durable_revisions.h"

#include <sys/stat.h>

#include <set>

#include "mirror/revision_store.h"
#include "mirror/url_path.h"
#include "platform/file_sync.h"

namespace {

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder above `folder` (both with their trailing separator); empty at the top.
std::string ParentFolder(const std::string& folder) {
  const auto slash = folder.find_last_of('/', folder.size() >= 2 ? folder.size() - 2 : 0);
  return slash == std::string::npos || slash + 1 >= folder.size() ? std::string() : folder.substr(0, slash + 1);
}

// Syncs the files of one batch, then their folders: each folder every time (its new names),
// and the folders above it once per crawl (the folder's own name, made in this crawl
// perhaps). Which files could not be made durable.
std::vector<bool> SyncBatch(const std::vector<std::string>& files, std::set<std::string>& chains) {
  std::vector<bool> failed(files.size());
  std::set<std::string> folders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    failed[i] = !SyncFileData(files[i]);
    folders.insert(std::string(DirectoryPart(files[i])));
  }
  std::set<std::string> broken;
  for (const auto& folder : folders) {
    bool synced = SyncFolder(folder);
    if (chains.insert(folder).second)
      for (std::string up = ParentFolder(folder); !up.empty(); up = ParentFolder(up)) synced = SyncFolder(up) && synced;
    if (!synced) {
      chains.erase(folder);
      broken.insert(folder);
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i)
    if (broken.count(std::string(DirectoryPart(files[i])))) failed[i] = true;
  return failed;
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
  std::set<std::string> chains;
  std::unique_lock lock(FLock);
  for (;;) {
    FChanged.wait(lock, [&] { return FStopping || FRecorded > FSynced; });
    if (FRecorded == FSynced) return;
    SyncPending(lock, chains);
  }
}

void TDurableRevisions::SyncPending(std::unique_lock<std::mutex>& lock, std::set<std::string>& chains) {
  const std::uint64_t from = FSynced;
  const std::uint64_t upTo = FRecorded;
  std::vector<std::string> files;
  for (std::uint64_t i = from; i < upTo; ++i) files.push_back(FEntries[i - FStored].FLocalFile);
  RunBeforeSyncHook();
  // The worker may record more meanwhile; entries from FSynced on are only read by the syncer.
  lock.unlock();
  const std::vector<bool> failed = SyncBatch(files, chains);
  lock.lock();
  for (std::uint64_t i = from; i < upTo; ++i) FEntries[i - FStored].FDurable = !failed[i - from];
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
    if (IsRegularFile(entry.FLocalFile)) StoreRevision(entry.FLocalFile, entry.FRevision);
  lock.lock();
}

void TDurableRevisions::Record(const std::string& localFile, const std::string& revision) {
  std::unique_lock lock(FLock);
  FEntries.push_back({localFile, revision, false});
  FWaiting[localFile] = {FRecorded, revision};
  ++FRecorded;
  if (StartSyncer()) {
    FChanged.notify_all();
  } else {
    // No thread to spare: sync here, at the cost of a wait per file.
    std::set<std::string> chains;
    SyncPending(lock, chains);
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
  }
  StoreDurable(lock);
}
