#include "mirror/revision_store.h"

#include <limits>

#include "mirror/messages.h"
#include "mirror/url_path.h"
#include "platform/file_sync.h"
#include "platform/profile.h"

namespace {

// A stored value never holds a line end, so this default can only mean "no entry".
constexpr char KNoEntry[] = "\n";

// The store beside a local file. Asked once per file of a crawl: its name is built in a
// buffer that is kept, not allocated afresh each time.
const std::string& StoreFileOf(const std::string& localFile) {
  thread_local std::string storeFile;
  storeFile.assign(DirectoryPart(localFile));
  storeFile += KStoreFileName;
  return storeFile;
}

}  // namespace

bool IsCurrent(const std::string& localFile, std::string_view key, const std::string& revision) {
  // One byte more than the revision (and its zero byte): a longer stored value then reads
  // back longer than the revision, never cut to its length, so the comparison is of the
  // whole value. Branch revisions run to a dozen bytes and more.
  thread_local std::string stored;
  stored.resize(revision.size() + 2);
  const unsigned copied = GetPrivateProfileString(KStoreSection, key, KNoEntry, stored.data(),
                                                  static_cast<unsigned>(stored.size()), StoreFileOf(localFile));
  const std::string_view value(stored.data(), copied);
  return value != KNoEntry && value == revision;
}

void AnswerIsCurrent(std::string_view folder, std::vector<TRevisionQuestion>& questions) {
  std::vector<std::string_view> keys;
  keys.reserve(questions.size());
  for (const auto& question : questions) keys.push_back(question.FKey);
  std::string storeFile(folder);
  storeFile += KStoreFileName;
  // Each value whole, as IsCurrent compares it.
  ForEachProfileValue(KStoreSection, keys, std::numeric_limits<unsigned>::max(), [&](std::size_t i, std::optional<std::string_view> value) {
    if (value) questions[i].FCurrent = questions[i].FRevision == *value;
  }, storeFile);
}

void ReadStoreAhead(const std::string& folder) { ReadProfileAhead(folder + KStoreFileName); }

void StoreRevision(const std::string& localFile, std::string_view key, const std::string& revision) {
  WritePrivateProfileString(KStoreSection, key, revision, StoreFileOf(localFile));
}

void StoreRevisions(const std::vector<TStoreLine>& lines) {
  std::vector<TProfileEntry> run;
  for (std::size_t i = 0; i < lines.size();) {
    // The lines of one folder in a row go to its store together.
    const std::string_view folder = DirectoryPart(lines[i].FLocalFile);
    const std::string storeFile = StoreFileOf(lines[i].FLocalFile);
    run.clear();
    for (; i < lines.size() && DirectoryPart(lines[i].FLocalFile) == folder; ++i)
      run.emplace_back(lines[i].FStoreKey, lines[i].FRevision);
    WritePrivateProfileStrings(KStoreSection, run, storeFile);
  }
}

bool ForgetRevision(const std::string& localFile, std::string_view key) {
  char stored[2];  // enough to tell an empty entry from one naming a revision
  const std::string& storeFile = StoreFileOf(localFile);
  if (GetPrivateProfileString(KStoreSection, key, "", stored, sizeof stored, storeFile) == 0) return false;
  // The empty revision is the only one a store may name for bytes it does not know. The
  // rewrite's bytes are synced before its rename; the folder sync makes that rename durable
  // before the download's own.
  if (WritePrivateProfileString(KStoreSection, key, "", storeFile)) SyncFolder(std::string(DirectoryPart(localFile)));
  return true;
}
