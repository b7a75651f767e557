// Which revision of each mirrored file is on disk: one "Pelmor.ini" per directory, section
// "rev", one key per file, keys compared byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// True when the store beside `localFile` has an entry `key` holding exactly this revision,
// compared whole whatever its length (an empty entry holds the empty revision). A missing
// store or entry holds none. Never fails.
bool IsCurrent(const std::string& localFile, std::string_view key, const std::string& revision);
// One file's question to its store, with its answer.
struct TRevisionQuestion {
  std::string_view FKey;
  std::string_view FRevision;
  bool FCurrent = false;  // set: what IsCurrent answers for the file
};
// Answers IsCurrent for files of `folder` (with its trailing "/"), with one look at its store
// for them all. Never fails but for memory.
void AnswerIsCurrent(std::string_view folder, std::vector<TRevisionQuestion>& questions);
// Reads the store of `folder` (with its trailing "/") ahead of the questions about its files.
// Never fails.
void ReadStoreAhead(const std::string& folder);
// Records the revision under `key` in the store beside `localFile`. A failed write leaves
// the old value (the file is fetched again next time). Never fails.
void StoreRevision(const std::string& localFile, std::string_view key, const std::string& revision);
// A revision to record: the local file, its key in the store beside it, the revision.
struct TStoreLine {
  std::string FLocalFile;
  std::string FStoreKey;
  std::string FRevision;
};
// Records each line as StoreRevision would, in order; the lines of one folder in a row are
// written to its store with one write where they are new keys. Never fails.
void StoreRevisions(const std::vector<TStoreLine>& lines);
// Before a download replaces the local file: makes the store stop naming a revision under
// `key`, durably (the entry is left empty), so that after a power cut the store never names
// a revision whose bytes the name no longer holds. Does nothing when it names none. A
// failed write leaves the old value. True when it named one. Never fails.
bool ForgetRevision(const std::string& localFile, std::string_view key);
