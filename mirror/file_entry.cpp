#include "mirror/file_entry.h"

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <memory>

#include "platform/crawl_error.h"
#include "mirror/messages.h"
#include "mirror/revision_store.h"
#include "mirror/url_path.h"
#include "platform/temp_file.h"
#include "platform/utf8_text.h"

namespace {

// Collects the small receives into larger writes; nothing of the body is held beyond it.
class TFileWriter {
public:
  TFileWriter(int fd, const std::string& name) : FFd(fd), FName(name) {}

  void Write(const char* data, std::size_t len) {
    if (FUsed + len > sizeof FChunk) Flush();
    if (len >= sizeof FChunk) return WriteOut(data, len);
    std::copy(data, data + len, FChunk + FUsed);
    FUsed += len;
  }

  void Flush() {
    WriteOut(FChunk, FUsed);
    FUsed = 0;
  }

private:
  void WriteOut(const char* data, std::size_t len) {
    while (len > 0) {
      const ssize_t n = write(FFd, data, len);
      if (n <= 0) FailWithSystemError(KMsgWriteFile + FName, n < 0 ? errno : ENOSPC);
      data += n;
      len -= static_cast<std::size_t>(n);
    }
  }

  int FFd;
  const std::string& FName;
  char FChunk[64 * 1024];  // not cleared: only its first FUsed bytes are ever read
  std::size_t FUsed = 0;
};

// Takes the bytes of a download that did not complete off the count again, so the count is
// of the bytes kept, also while other downloads add to it.
struct TUncountUnlessKept {
  std::atomic<std::uint64_t>& FTotal;
  const std::uint64_t& FCounted;
  bool FKept = false;
  ~TUncountUnlessKept() {
    if (!FKept) FTotal.fetch_sub(FCounted, std::memory_order_relaxed);
  }
};

// The first download into a folder in each crawl makes the folder and removes the
// temporary files that a killed crawl left behind there, so they neither pile up nor stay
// in the mirror. Later downloads into it trust it is there. The lock is held through the
// sweep, so a download on another connection never makes its temporary file in a folder
// being swept.
void PrepareFolderOnce(TPreparedFolders& folders, const std::string& folder) {
  std::lock_guard lock(folders.FLock);
  if (!folders.FFolders.insert(folder).second) return;
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  RemoveStaleTemporaryFiles(folder);
}

// The temporary file of a download; the folder is made again if it went away meanwhile.
// Raises the message of a file that cannot be created, with the system's reason: the
// folder's when it cannot be made and the file's only says that the folder is missing.
std::unique_ptr<TTempFile> CreateTempFile(const std::string& localFile) {
  auto temp = std::make_unique<TTempFile>(localFile, KDownloadTempTag, TTempNaming::AtCommit);
  if (temp->IsOpen()) return temp;
  std::error_code made;
  std::filesystem::create_directories(std::string(DirectoryPart(localFile)), made);
  temp = std::make_unique<TTempFile>(localFile, KDownloadTempTag, TTempNaming::AtCommit);
  // The system's reason tells a name this one file cannot have from a mirror that cannot be
  // written at all.
  if (temp->IsOpen()) return temp;
  FailWithSystemError(KMsgCreateFile + localFile, temp->Error() == ENOENT && made ? made.value() : temp->Error());
}

// The entry of `path` (still encoded) placed under `localFolder`: the mirror root for a path
// taken whole, or a folder's place for the rest of a path after it.
std::optional<TFileEntry> EntryUnder(const std::string& localFolder, std::string_view path,
                                     const std::string& revision) {
  const std::string decoded = UrlToLocalPath(path);
  if (IsRefusedLocalPath(decoded)) return std::nullopt;
  TFileEntry entry{{}, std::string(FileNamePart(decoded)), revision};
  entry.FLocalFile.reserve(localFolder.size() + decoded.size());
  entry.FLocalFile = localFolder;
  AppendUtf8TextOf(entry.FLocalFile, decoded);
  return entry;
}

// What a file's folder decides of its entry. A listing's files come in a row, so their
// folder is decoded, checked and converted once, not once per file. Escapes, refused
// segments and UTF-8 sequences never span a "/", so a path worked out as its folder and the
// rest gives what it gives whole.
struct TFolderPlace {
  std::string FRoot;         // the mirror root it is for
  std::string FEncoded;      // the URL path up to its last "/", still encoded
  std::string FLocalFolder;  // the root + the decoded folder as UTF-8, with its "/"
};

// The place of a folder that decodes cleanly and is not refused, the last one asked for on
// this thread; null for any other (its files are then worked out whole, and fail or are
// refused as before).
const TFolderPlace* FolderPlaceOf(const std::string& mirrorRoot, std::string_view encoded) {
  thread_local TFolderPlace last;
  thread_local bool lastValid = false;
  if (lastValid && last.FEncoded == encoded && last.FRoot == mirrorRoot) return &last;
  lastValid = false;
  std::string decoded;
  try {
    decoded = UrlToLocalPath(encoded);
  } catch (const ECrawlError&) {
    return nullptr;
  }
  if (IsRefusedLocalPath(decoded)) return nullptr;
  last.FRoot = mirrorRoot;
  last.FEncoded = encoded;
  last.FLocalFolder = mirrorRoot;
  AppendUtf8TextOf(last.FLocalFolder, decoded);
  lastValid = true;
  return &last;
}

}  // namespace

std::optional<TFileEntry> PrepareFileEntry(const std::string& mirrorRoot, std::string_view mirrorPath,
                                           const std::string& revision) {
  const std::size_t slash = mirrorPath.rfind('/');
  const TFolderPlace* folder =
      slash == std::string_view::npos ? nullptr : FolderPlaceOf(mirrorRoot, mirrorPath.substr(0, slash + 1));
  if (folder == nullptr) return EntryUnder(mirrorRoot, mirrorPath, revision);
  // The rest may still hold a "/" of its own, escaped.
  return EntryUnder(folder->FLocalFolder, mirrorPath.substr(slash + 1), revision);
}

std::optional<std::string> ListingFolderOf(const std::string& mirrorRoot, std::string_view listingPath) {
  // The folder of the entry a file at the listing's own path would get: a listing's path
  // begins with "/", so its folder is the entry's up to the last one.
  try {
    const auto entry = PrepareFileEntry(mirrorRoot, listingPath, {});
    if (!entry) return std::nullopt;
    return std::string(DirectoryPart(entry->FLocalFile));
  } catch (const ECrawlError&) {
    // Its files fail the same way, each in its own pass.
    return std::nullopt;
  }
}

bool NeedsKind(const TFileEntry& entry) { return !FileNamePart(entry.FLocalFile).empty(); }

TFileState CheckFileEntry(const TFileEntry& entry, TFolderEntries& folders) {
  return CheckFileEntryOfKind(entry, NeedsKind(entry) ? folders.KindOf(entry.FLocalFile) : TEntryKind::None);
}

TFileState CheckFileEntryOfKind(const TFileEntry& entry, TEntryKind kind, std::optional<bool> inStore) {
  // A name ending in "/" names a folder, not a file.
  if (!NeedsKind(entry)) return TFileState::Refused;
  if (kind == TEntryKind::Directory) return TFileState::Refused;
  if (kind != TEntryKind::Regular) return TFileState::Fetch;
  const bool current = inStore ? *inStore : IsCurrent(entry.FLocalFile, entry.FStoreKey, entry.FRevision);
  return current ? TFileState::Current : TFileState::Fetch;
}

void DownloadFile(IBodySource& body, const std::string& localFile, std::string_view storeKey,
                  TPreparedFolders& folders, std::atomic<std::uint64_t>& bytesWritten) {
  PrepareFolderOnce(folders, std::string(DirectoryPart(localFile)));
  // A name ending in "/" names a folder: nothing can be written there. A folder standing at
  // the name was found when this crawl checked the file (it is refused then, not fetched);
  // one made since fails the commit below.
  if (FileNamePart(localFile).empty()) FailWithSystemError(KMsgCreateFile + localFile, EISDIR);
  const auto temp = CreateTempFile(localFile);
  auto writer = std::make_unique<TFileWriter>(temp->Fd(), localFile);
  std::uint64_t written = 0;
  TUncountUnlessKept uncount{bytesWritten, written};
  for (std::string_view bytes; !(bytes = body.NextBytes()).empty();) {
    writer->Write(bytes.data(), bytes.size());
    written += bytes.size();
    bytesWritten.fetch_add(bytes.size(), std::memory_order_relaxed);
  }
  writer->Flush();
  // Once the new bytes have the name, the store must no longer name the old ones.
  ForgetRevision(localFile, storeKey);
  if (!temp->CommitAs(localFile)) {
    // A folder at the name cannot be created as a file, as when it stood there from the start.
    const int error = temp->Error();
    std::error_code ignored;
    if (std::filesystem::is_directory(localFile, ignored)) FailWithSystemError(KMsgCreateFile + localFile, EISDIR);
    FailWithSystemError((error == ENAMETOOLONG ? KMsgCreateFile : KMsgWriteFile) + localFile, error);
  }
  uncount.FKept = true;
}
