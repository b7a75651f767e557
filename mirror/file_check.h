// Whether a file target is current in the mirror: its store names the listed revision and a
// regular file of its name is there.
#pragma once

#include <optional>

#include "mirror/file_entry.h"
#include "mirror/folder_entries.h"
#include "mirror/revision_store.h"

enum class TFileState {
  Fetch,    // not in the mirror as listed: download it
  Current,  // the store holds its revision and the file is there
  Refused,  // a folder stands where the file would go (or the name is empty): leave it be
};
// What the crawl does with the file: current only when its store entry holds the listed
// revision and a regular file of that name exists, as `folders` finds the mirror's folders
// in this crawl. Never fails.
TFileState CheckFileEntry(const TFileEntry& entry, TFolderEntries& folders, TRevisionStores& stores);
// The same, where what the name holds is known already: `kind` as TFolderEntries::KindOf
// answers for the entry (not asked for a name ending in "/"); and, where `inStore` is given,
// what IsCurrent answers for the entry. Never fails.
TFileState CheckFileEntryOfKind(const TFileEntry& entry, TEntryKind kind, TRevisionStores& stores,
                                std::optional<bool> inStore = {});
// Whether CheckFileEntryOfKind needs a kind for the entry: false for a name ending in "/".
inline bool NeedsKind(const TFileEntry& entry) { return !entry.Name().empty(); }
