/*
 * Asks the folder before the store, so a file that is gone from disk is fetched even when its
 * store still names the listed revision.
 */
#include "mirror/file_check.h"

TFileState CheckFileEntry(const TFileEntry& entry, TFolderEntries& folders, TRevisionStores& stores) {
  // For a name ending in "/" the None passed here is never read.
  return CheckFileEntryOfKind(entry, NeedsKind(entry) ? folders.KindOf(entry) : TEntryKind::None, stores);
}

TFileState CheckFileEntryOfKind(const TFileEntry& entry, TEntryKind kind, TRevisionStores& stores,
                                std::optional<bool> inStore) {
  // A name ending in "/" names a folder, not a file.
  if (!NeedsKind(entry)) return TFileState::Refused;
  if (kind == TEntryKind::Directory) return TFileState::Refused;
  if (kind != TEntryKind::Regular) return TFileState::Fetch;
  const bool current = inStore ? *inStore : stores.IsCurrent(entry);
  return current ? TFileState::Current : TFileState::Fetch;
}
