#include "mirror/revision_store.h"

#include "mirror/messages.h"
#include "mirror/url_path.h"
#include "platform/profile.h"

namespace {

// The store beside a local file. Asked once per file of a crawl: the name is built in a
// buffer that is kept, not allocated afresh each time.
const std::string& StoreFileOf(const std::string& localFile) {
  thread_local std::string storeFile;
  storeFile.assign(DirectoryPart(localFile));
  storeFile += KStoreFileName;
  return storeFile;
}

}  // namespace

bool IsCurrent(const std::string& localFile, const std::string& revision) {
  char stored[KStoredRevisionBuffer];
  GetPrivateProfileString(KStoreSection, std::string(FileNamePart(localFile)), "", stored,
                          sizeof stored, StoreFileOf(localFile));
  return revision == stored;
}

void StoreRevision(const std::string& localFile, const std::string& revision) {
  WritePrivateProfileString(KStoreSection, std::string(FileNamePart(localFile)), revision,
                            StoreFileOf(localFile));
}
