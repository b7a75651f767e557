#include "mirror/revision_store.h"

#include "mirror/messages.h"
#include "mirror/url_path.h"
#include "platform/profile.h"

namespace {

std::string StoreFileOf(const std::string& localFile) {
  return std::string(DirectoryPart(localFile)) + KStoreFileName;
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
