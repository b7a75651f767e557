#include "mirror/download.h"

#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <memory>

#include "mirror/messages.h"
#include "platform/crawl_error.h"
#include "platform/temp_file.h"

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
std::unique_ptr<TTempFile> CreateTempFile(const TFileEntry& file) {
  auto temp = std::make_unique<TTempFile>(file.FLocalFile, KDownloadTempTag, TTempNaming::AtCommit);
  if (temp->IsOpen()) return temp;
  std::error_code made;
  std::filesystem::create_directories(file.Folder(), made);
  temp = std::make_unique<TTempFile>(file.FLocalFile, KDownloadTempTag, TTempNaming::AtCommit);
  // The system's reason tells a name this one file cannot have from a mirror that cannot be
  // written at all.
  if (temp->IsOpen()) return temp;
  FailWithSystemError(KMsgCreateFile + file.FLocalFile,
                      temp->Error() == ENOENT && made ? made.value() : temp->Error());
}

}  // namespace

void DownloadFile(IBodySource& body, const TFileEntry& file, TPreparedFolders& folders, TRevisionStores& stores,
                  std::atomic<std::uint64_t>& bytesWritten) {
  const std::string& localFile = file.FLocalFile;
  PrepareFolderOnce(folders, file.Folder());
  // A name ending in "/" names a folder: nothing can be written there. A folder standing at
  // the name was found when this crawl checked the file (it is refused then, not fetched);
  // one made since fails the commit below.
  if (file.Name().empty()) FailWithSystemError(KMsgCreateFile + localFile, EISDIR);
  const auto temp = CreateTempFile(file);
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
  stores.ForgetRevision(*file.FFolder, file.FStoreKey);
  if (!temp->CommitAs(localFile)) {
    // A folder at the name cannot be created as a file, as when it stood there from the start.
    const int error = temp->Error();
    std::error_code ignored;
    if (std::filesystem::is_directory(localFile, ignored)) FailWithSystemError(KMsgCreateFile + localFile, EISDIR);
    FailWithSystemError((error == ENAMETOOLONG ? KMsgCreateFile : KMsgWriteFile) + localFile, error);
  }
  uncount.FKept = true;
}
