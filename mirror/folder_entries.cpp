#include "mirror/folder_entries.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/thread_start.h"

namespace {

struct TDirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

TEntryKind TFolderNames::KindOf(const TFileEntry& entry) const {
  if (FListed) {
    const auto type = FTypes.Find(entry.Name());
    if (!type) return TEntryKind::None;
    if (*type == DT_REG) return TEntryKind::Regular;
    if (*type == DT_DIR) return TEntryKind::Directory;
    // A link, or a file system that does not say: stat() follows it.
  }
  return TFolderEntries::KindByStat(entry.FLocalFile);
}

const TFolderEntries::TFolder* TFolderEntries::Known(std::string_view folder) const {
  // The newest first: a crawl asks about one folder's files in a row.
  const auto known = std::find_if(FFolders.rbegin(), FFolders.rend(),
                                  [&](const TFolder& f) { return f->FPath == folder; });
  return known == FFolders.rend() ? nullptr : &*known;
}

const TFolderEntries::TFolder& TFolderEntries::FolderOf(std::string_view folder) {
  if (const TFolder* known = Known(folder)) return *known;
  if (FFolders.size() >= KFoldersKept) FFolders.pop_front();
  auto made = std::make_shared<TFolderNames>();
  made->FPath = folder;
  const std::unique_ptr<DIR, TDirCloser> dir(opendir(made->FPath.empty() ? "." : made->FPath.c_str()));
  if (!dir) {
    // A folder that is not there holds nothing; one that cannot be read is asked name by name.
    made->FListed = errno == ENOENT || errno == ENOTDIR;
    return FFolders.emplace_back(std::move(made));
  }
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) made->FTypes.Add(entry->d_name, entry->d_type);
  // A read cut short by an error leaves names out: ask stat() instead.
  made->FListed = errno == 0;
  if (!made->FListed) made->FTypes.clear();
  return FFolders.emplace_back(std::move(made));
}

TEntryKind TFolderEntries::KindOf(const TFileEntry& entry) {
  // A path ending in "/" names the folder itself.
  if (entry.Name().empty()) return KindByStat(entry.FLocalFile);
  return NamesOf(entry.Folder())->KindOf(entry);
}

std::shared_ptr<const TFolderNames> TFolderEntries::NamesOf(std::string_view folder) {
  std::lock_guard lock(FLock);
  return FolderOf(folder);
}

std::shared_ptr<const TFolderNames> TFolderEntries::NamesIfRead(std::string_view folder) {
  // A read ahead holds the lock until its folder is read.
  if (FReadingAhead.load()) return nullptr;
  std::lock_guard lock(FLock);
  const TFolder* known = Known(folder);
  return known ? *known : nullptr;
}

TEntryKind TFolderEntries::KindByStat(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return TEntryKind::None;
  if (S_ISREG(st.st_mode)) return TEntryKind::Regular;
  if (S_ISDIR(st.st_mode)) return TEntryKind::Directory;
  return TEntryKind::Other;
}

void TFolderEntries::ReadAhead(const std::shared_ptr<const TMirrorFolder>& folder) {
  std::lock_guard readAhead(FReadAheadLock);
  if (FReadingAhead.load()) return;
  {
    std::lock_guard lock(FLock);
    if (Known(folder->FPath) != nullptr) return;
  }
  // The reads before only ended their work: their threads are joined before the next start.
  JoinReadAhead();
  FReadingAhead = true;
  // The store and the folder are read at once, on a thread each: a big folder takes longer
  // to read than its store, and neither need wait for the other. A store not read ahead
  // (no thread to spare) is read at its first question.
  StartThread(FStoreAhead, [this, folder] { FStores.ReadAhead(*folder); });
  const bool started = StartThread(FReadAhead, [this, folder] {
    {
      std::lock_guard lock(FLock);
      FolderOf(folder->FPath);
    }
    FReadingAhead = false;
  });
  // Else the folder is read at its first question, as without a read ahead.
  if (!started) FReadingAhead = false;
}

void TFolderEntries::JoinReadAhead() {
  if (FStoreAhead.joinable()) FStoreAhead.join();
  if (FReadAhead.joinable()) FReadAhead.join();
}

void TFolderEntries::JoinReadAheadLocked() {
  std::lock_guard readAhead(FReadAheadLock);
  JoinReadAhead();
}

void TFolderEntries::clear() {
  JoinReadAheadLocked();
  std::lock_guard lock(FLock);
  FFolders.clear();
}

TFolderEntries::~TFolderEntries() { JoinReadAheadLocked(); }
