// What a crawl knows of the names in the mirror's folders: each folder is read once (one
// directory read instead of a stat per file), and a name is then looked up in memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "mirror/file_entry.h"
#include "mirror/name_table.h"
#include "mirror/revision_store.h"

enum class TEntryKind {
  None,       // nothing of that name
  Regular,    // a regular file (or a symbolic link to one)
  Directory,  // a folder (or a symbolic link to one)
  Other,      // anything else: a device, a pipe, a dangling link
};

// The names of one folder as a crawl read them. Never changes once read, so the threads that
// ask about its files share it without a lock.
class TFolderNames {
public:
  // What the entry's name, a file of this folder, names, as TFolderEntries::KindOf answers.
  // Never fails.
  TEntryKind KindOf(const TFileEntry& entry) const;

private:
  friend class TFolderEntries;
  std::string FPath;      // with its trailing "/"
  bool FListed = false;   // false: ask stat() for each name
  TNameTable FTypes;      // name -> d_type
};

// Shared by the connections of one crawl. A folder is read at the first question about it in
// a crawl; the files the crawl writes afterwards are known from its stores, not from here.
class TFolderEntries {
public:
  // The stores are those a folder's store is read ahead into.
  explicit TFolderEntries(TRevisionStores& stores) : FStores(stores) {}

  // What the entry's file names, following symbolic links as stat() does; a folder that
  // cannot be listed is answered by a stat of the file. Never fails.
  TEntryKind KindOf(const TFileEntry& entry);
  // The names of `folder` (with its trailing "/"), read now unless this crawl has them; a
  // question about a file of it is then answered without the lock of the others. Never fails
  // but for memory.
  std::shared_ptr<const TFolderNames> NamesOf(std::string_view folder);
  // The names of `folder` when this crawl has read them, without waiting for a read under
  // way; null otherwise (a stat of each name then answers alike). Never fails.
  std::shared_ptr<const TFolderNames> NamesIfRead(std::string_view folder);
  // What `path` names by a stat of it, as KindOf answers where its folder is not listed.
  // Never fails.
  static TEntryKind KindByStat(const std::string& path);
  // Reads `folder` and its store, each on a thread of its own, unless the folder is known or
  // another such read is under way: a listing's folder is read while its page is asked for
  // and arrives, not after. A question about it waits for that read. Never fails.
  void ReadAhead(const std::shared_ptr<const TMirrorFolder>& folder);
  // Forgets every folder read, for the next crawl, once a read ahead has ended.
  void clear();

  TFolderEntries(const TFolderEntries&) = delete;
  TFolderEntries& operator=(const TFolderEntries&) = delete;
  ~TFolderEntries();

private:
  using TFolder = std::shared_ptr<const TFolderNames>;
  // Folders kept at once: as many as the crawl's connections can be in (16), and then some.
  static constexpr std::size_t KFoldersKept = 32;

  // The folder as read, when it is kept; the caller holds FLock.
  const TFolder* Known(std::string_view folder) const;
  // The folder as read, read now when it is not kept; the caller holds FLock.
  const TFolder& FolderOf(std::string_view folder);

  // Joins the threads of the last read ahead; the caller holds FReadAheadLock.
  void JoinReadAhead();
  void JoinReadAheadLocked();

  TRevisionStores& FStores;
  std::mutex FLock;
  std::deque<TFolder> FFolders;  // the oldest first
  std::mutex FReadAheadLock;     // taken before FLock, never after it
  std::thread FReadAhead;   // the folder's
  std::thread FStoreAhead;  // its store's
  std::atomic<bool> FReadingAhead = false;
};
