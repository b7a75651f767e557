// What the crawl does with a file target: where it goes, which revision it is, and the
// download of its body.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "mirror/body_source.h"
#include "mirror/folder_entries.h"

// A file target's place in the mirror. The decoded path is written to disk as UTF-8, so a
// user finds the name, while the store keeps the decoded name's own bytes as its key, so a
// mirror made before keeps its entries.
struct TFileEntry {
  std::string FLocalFile;  // mirror root + the decoded path as UTF-8
  std::string FStoreKey;   // the decoded file-name part, byte for byte
  std::string FRevision;   // raw bytes from the query
};

// The local file (its name on disk in UTF-8), store key and revision of a file placed by its
// URL path (before any query, still percent-encoded), listed with that revision; empty when
// the path is refused (it would leave the mirror root, or a segment is named like a store or a
// temporary file). Raises the number-conversion failure of a bad percent escape.
std::optional<TFileEntry> PrepareFileEntry(const std::string& mirrorRoot, std::string_view mirrorPath,
                                           const std::string& revision);

// The folder (with its trailing "/") that the files of a listing at this URL path go in, as
// PrepareFileEntry places them; empty when the path is refused or badly escaped. Never fails.
std::optional<std::string> ListingFolderOf(const std::string& mirrorRoot, std::string_view listingPath);

enum class TFileState {
  Fetch,    // not in the mirror as listed: download it
  Current,  // the store holds its revision and the file is there
  Refused,  // a folder stands where the file would go (or the name is empty): leave it be
};
// What the crawl does with the file: current only when its store entry holds the listed
// revision and a regular file of that name exists, as `folders` finds the mirror's folders
// in this crawl. Never fails.
TFileState CheckFileEntry(const TFileEntry& entry, TFolderEntries& folders);
// The same, where what the name holds is known already: `kind` as TFolderEntries::KindOf
// answers for entry.FLocalFile (not asked for a name ending in "/"); and, where `inStore` is
// given, what IsCurrent answers for the entry. Never fails.
TFileState CheckFileEntryOfKind(const TFileEntry& entry, TEntryKind kind, std::optional<bool> inStore = {});
// Whether CheckFileEntryOfKind needs a kind for the entry: false for a name ending in "/".
bool NeedsKind(const TFileEntry& entry);

// The folders a crawl has made and swept of stale temporary files so far. Downloads on
// several connections share it: a folder's sweep ends before any other download goes in.
struct TPreparedFolders {
  std::mutex FLock;
  std::set<std::string> FFolders;

  void clear() {
    std::lock_guard lock(FLock);
    FFolders.clear();
  }
};

// Writes the body `body` gives into a temporary file beside the local file and renames it
// over the local file once the body has ended; on any failure the old file stays whole. The
// first download into a folder in a crawl (one not yet in `folders`) also removes the
// temporary files a killed crawl left there; every byte written is added to `bytesWritten`
// (and taken off again when the download does not complete). Before the new bytes take the
// name, the store stops naming the old ones under `storeKey` (ForgetRevision). Raises what
// the source raises or a file error.
void DownloadFile(IBodySource& body, const std::string& localFile, std::string_view storeKey,
                  TPreparedFolders& folders, std::atomic<std::uint64_t>& bytesWritten);
