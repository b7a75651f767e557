#include "mirror/revision_store.h"

#include "mirror/messages.h"
#include "mirror/url_path.h"
#include "platform/file_sync.h"
#include "platform/profile.h"

namespace {

// A local file's key in its store, and the store beside it. Asked once per file of a crawl:
// the path is split once, and the store's name is built in a buffer that is kept, not
// allocated afresh each time.
struct TStoreEntry {
  std::string_view FKey;
  const std::string& FStoreFile;
};

TStoreEntry StoreEntryOf(const std::string& localFile) {
  thread_local std::string storeFile;
  const std::string_view key = FileNamePart(localFile);
  storeFile.assign(localFile, 0, localFile.size() - key.size());
  storeFile += KStoreFileName;
  return {key, storeFile};
}

}  // namespace

bool IsCurrent(const std::string& localFile, const std::string& revision) {
  char stored[KStoredRevisionBuffer];
  const TStoreEntry entry = StoreEntryOf(localFile);
  GetPrivateProfileString(KStoreSection, entry.FKey, "", stored, sizeof stored, entry.FStoreFile);
  return revision == stored;
}

void StoreRevision(const std::string& localFile, const std::string& revision) {
  const TStoreEntry entry = StoreEntryOf(localFile);
  WritePrivateProfileString(KStoreSection, entry.FKey, revision, entry.FStoreFile);
}

void ForgetRevision(const std::string& localFile) {
  char stored[KStoredRevisionBuffer];
  const TStoreEntry entry = StoreEntryOf(localFile);
  if (GetPrivateProfileString(KStoreSection, entry.FKey, "", stored, sizeof stored, entry.FStoreFile) == 0) return;
  // An empty value reads as no entry. The rewrite's bytes are synced before its rename;
  // the folder sync makes the rename durable before the download's own.
  if (WritePrivateProfileString(KStoreSection, entry.FKey, "", entry.FStoreFile))
    SyncFolder(std::string(DirectoryPart(localFile)));
}
