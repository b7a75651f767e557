// Where a file target goes in the mirror: its folder, its name on disk, its store and its key
// there, worked out once from its URL path, so that nothing after splits a path again.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// A folder of the mirror, shared by the entries of its files.
struct TMirrorFolder {
  std::string FPath;       // with its trailing "/"
  std::string FStoreFile;  // FPath + "Pelmor.ini": the revision store of the folder's files
};

// The folder at `path` (with its trailing "/", or empty for the current folder). Never
// fails but for memory.
std::shared_ptr<const TMirrorFolder> MirrorFolderAt(std::string path);

// Where a file target goes in the mirror. The decoded path is written to disk as UTF-8, so a
// user finds the name, while the store keeps the decoded name's own bytes as its key, so a
// mirror made before keeps its entries.
struct TFileEntry {
  std::shared_ptr<const TMirrorFolder> FFolder;  // never null
  std::string FLocalFile;  // FFolder->FPath + the name on disk: mirror root + the decoded path as UTF-8
  std::string FStoreKey;   // the decoded file-name part, byte for byte
  std::string FRevision;   // raw bytes from the query

  const std::string& Folder() const { return FFolder->FPath; }
  const std::string& StoreFile() const { return FFolder->FStoreFile; }
  // The name on disk, in its folder; empty for a path that ends in "/".
  std::string_view Name() const { return std::string_view(FLocalFile).substr(FFolder->FPath.size()); }
};

// The entry of a file placed by its URL path (before any query, still percent-encoded),
// listed with that revision; empty when the path is refused (it would leave the mirror root,
// or a segment is named like a store or a temporary file). Raises the number-conversion
// failure of a bad percent escape.
std::optional<TFileEntry> PrepareFileEntry(const std::string& mirrorRoot, std::string_view mirrorPath,
                                           const std::string& revision);

// The folder that the files of a listing at this URL path go in, as PrepareFileEntry places
// them; null when the path is refused or badly escaped. Never fails.
std::shared_ptr<const TMirrorFolder> ListingFolderOf(const std::string& mirrorRoot, std::string_view listingPath);
