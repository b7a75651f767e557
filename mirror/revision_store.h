// Which revision of each mirrored file is on disk: one "Pelmor.ini" per folder, section
// "rev", one key per file, keys compared byte for byte.
#pragma once

#include <string_view>
#include <vector>

#include "mirror/file_entry.h"
#include "platform/profile.h"

// One file's question to its store, with its answer.
struct TRevisionQuestion {
  std::string_view FKey;
  std::string_view FRevision;
  bool FCurrent = false;  // set: what IsCurrent answers for the file
};

// The stores of the mirror as one crawl reads and writes them, through a cache of its own;
// shared by the crawl's threads.
class TRevisionStores {
public:
  // True when the entry's store has its key holding exactly its revision, compared whole
  // whatever its length (an empty entry holds the empty revision). A missing store or entry
  // holds none. Never fails.
  bool IsCurrent(const TFileEntry& entry);
  // Answers IsCurrent for files of `folder`, with one look at its store for them all. Never
  // fails but for memory.
  void AnswerIsCurrent(const TMirrorFolder& folder, std::vector<TRevisionQuestion>& questions);
  // Reads the store of `folder` ahead of the questions about its files. Never fails.
  void ReadAhead(const TMirrorFolder& folder);
  // Records the entry's revision under its key. A failed write leaves the old value (the
  // file is fetched again next time). Never fails.
  void StoreRevision(const TFileEntry& entry);
  // Records each entry's revision as StoreRevision would, in order; the entries of one folder
  // in a row are written to its store with one write where they are new keys. Never fails.
  void StoreRevisions(const std::vector<TFileEntry>& entries);
  // Before a download replaces a file of `folder`: makes its store stop naming a revision
  // under `key`, durably (the entry is left empty), so that after a power cut the store never
  // names a revision whose bytes the name no longer holds. Does nothing when it names none.
  // A failed write leaves the old value. True when it named one. Never fails.
  bool ForgetRevision(const TMirrorFolder& folder, std::string_view key);
  // Forgets every store read, for the next crawl, which reads each from the disk again.
  void clear() { FCache.clear(); }

private:
  TProfileCache FCache;
};
