// A file target, as the crawl handles it: where it goes in the mirror, which listed name
// has it, whether the mirror holds the listed revision already, and its download when not.
#pragma once

#include <optional>
#include <string>

#include "crawl/listing/listed_target.h"
#include "crawl/target_context.h"
#include "mirror/file_check.h"
#include "mirror/file_entry.h"
#include "mirror/folder_entries.h"
#include "mirror/revision_store.h"

// Where a file check learns where a file goes and what the mirror holds there. The lookup at
// the file's turn asks the mirror then; a prefetched one (crawl/file_state_prefetch.h)
// answers the same from what it found before the turn came.
class IFileLookup {
public:
  virtual ~IFileLookup() = default;
  // The target's entry, as PrepareFileEntry makes it; null when its path is refused. Valid as
  // long as the lookup. Raises the failure of a bad percent escape.
  virtual const TFileEntry* EntryOf(const TListedTarget& target) = 0;
  // What the mirror holds under the entry, as CheckFileEntry answers. Never fails.
  virtual TFileState StateOf(const TFileEntry& entry) = 0;
};

// Asks the mirror at the file's turn.
class TLookupAtTurn : public IFileLookup {
public:
  TLookupAtTurn(const std::string& sourceRoot, TFolderEntries& folders, TRevisionStores& stores)
      : FSourceRoot(sourceRoot), FFolders(folders), FStores(stores) {}
  const TFileEntry* EntryOf(const TListedTarget& target) override;
  TFileState StateOf(const TFileEntry& entry) override { return CheckFileEntry(entry, FFolders, FStores); }

private:
  const std::string& FSourceRoot;
  TFolderEntries& FFolders;
  TRevisionStores& FStores;
  std::optional<TFileEntry> FEntry;
};

// Checks a file target against the mirror through `lookup` and downloads it when the mirror
// does not hold its listed revision: a refused target is logged "!! target", a current one
// "-- local file", a downloaded one recorded for its store. A file removed on the listing's
// branch or tag (its download answers 404, its log page says so) is logged and fails
// nothing. Raises the failure of the entry or of the download.
void VisitFile(const TTargetContext& t, const TListedTarget& target, IFileLookup& lookup);
