#include "mirror/file_entry.h"

#include "mirror/messages.h"
#include "mirror/url_path.h"
#include "platform/crawl_error.h"
#include "platform/utf8_text.h"

namespace {

// What a file's folder decides of its entry. A listing's files come in a row, so their
// folder is decoded, checked and converted once, not once per file. Escapes, refused
// segments and UTF-8 sequences never span a "/", so a path worked out as its folder and the
// rest gives what it gives whole.
struct TDecodedFolder {
  std::string FRoot;     // the mirror root it is for
  std::string FEncoded;  // the URL path up to its last "/", still encoded
  std::shared_ptr<const TMirrorFolder> FFolder;  // the root + the decoded folder as UTF-8
};

// The folder of a listing's files, when it decodes cleanly and is not refused: the last one
// asked for on this thread; null for any other (its files are then worked out whole, and
// fail or are refused as before).
const TDecodedFolder* DecodedFolderOf(const std::string& mirrorRoot, std::string_view encoded) {
  thread_local TDecodedFolder last;
  if (last.FFolder && last.FEncoded == encoded && last.FRoot == mirrorRoot) return &last;
  last.FFolder.reset();
  std::string decoded;
  try {
    decoded = UrlToLocalPath(encoded);
  } catch (const ECrawlError&) {
    return nullptr;
  }
  if (IsRefusedLocalPath(decoded)) return nullptr;
  last.FRoot = mirrorRoot;
  last.FEncoded = encoded;
  std::string path = mirrorRoot;
  AppendUtf8TextOf(path, decoded);
  last.FFolder = MirrorFolderAt(std::move(path));
  return &last;
}

// The entry of `path` (still encoded) placed in `folder`: the mirror root for a path taken
// whole (`folder` null), or a decoded folder for the rest of a path after it.
std::optional<TFileEntry> EntryUnder(const std::string& mirrorRoot, const TDecodedFolder* folder, std::string_view path,
                                     const std::string& revision) {
  const std::string decoded = UrlToLocalPath(path);
  if (IsRefusedLocalPath(decoded)) return std::nullopt;
  const std::string& localFolder = folder ? folder->FFolder->FPath : mirrorRoot;
  TFileEntry entry{nullptr, {}, std::string(FileNamePart(decoded)), revision};
  entry.FLocalFile.reserve(localFolder.size() + decoded.size());
  entry.FLocalFile = localFolder;
  AppendUtf8TextOf(entry.FLocalFile, decoded);
  // The rest may hold a "/" of its own, escaped: its file then lies in a folder further down.
  if (folder && decoded.find('/') == std::string::npos)
    entry.FFolder = folder->FFolder;
  else
    entry.FFolder = MirrorFolderAt(std::string(DirectoryPart(entry.FLocalFile)));
  return entry;
}

}  // namespace

std::shared_ptr<const TMirrorFolder> MirrorFolderAt(std::string path) {
  std::string storeFile = path + KStoreFileName;
  return std::make_shared<const TMirrorFolder>(TMirrorFolder{std::move(path), std::move(storeFile)});
}

std::optional<TFileEntry> PrepareFileEntry(const std::string& mirrorRoot, std::string_view mirrorPath,
                                           const std::string& revision) {
  const std::size_t slash = mirrorPath.rfind('/');
  const TDecodedFolder* folder =
      slash == std::string_view::npos ? nullptr : DecodedFolderOf(mirrorRoot, mirrorPath.substr(0, slash + 1));
  if (folder == nullptr) return EntryUnder(mirrorRoot, nullptr, mirrorPath, revision);
  return EntryUnder(mirrorRoot, folder, mirrorPath.substr(slash + 1), revision);
}

std::shared_ptr<const TMirrorFolder> ListingFolderOf(const std::string& mirrorRoot, std::string_view listingPath) {
  // The folder of the entry a file at the listing's own path would get: a listing's path
  // begins with "/", so its folder is the entry's.
  try {
    const auto entry = PrepareFileEntry(mirrorRoot, listingPath, {});
    return entry ? entry->FFolder : nullptr;
  } catch (const ECrawlError&) {
    // Its files fail the same way, each when it is checked.
    return nullptr;
  }
}
