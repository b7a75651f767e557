#include "mirror/revision_store.h"

#include <limits>

#include "mirror/messages.h"
#include "platform/file_sync.h"

namespace {

// A stored value never holds a line end, so this default can only mean "no entry".
constexpr char KNoEntry[] = "\n";

}  // namespace

bool TRevisionStores::IsCurrent(const TFileEntry& entry) {
  // One byte more than the revision (and its zero byte): a longer stored value then reads
  // back longer than the revision, never cut to its length, so the comparison is of the
  // whole value. Branch revisions run to a dozen bytes and more.
  thread_local std::string stored;
  stored.resize(entry.FRevision.size() + 2);
  const unsigned copied = FCache.GetPrivateProfileString(KStoreSection, entry.FStoreKey, KNoEntry, stored.data(),
                                                         static_cast<unsigned>(stored.size()), entry.StoreFile());
  const std::string_view value(stored.data(), copied);
  return value != KNoEntry && value == entry.FRevision;
}

void TRevisionStores::AnswerIsCurrent(const TMirrorFolder& folder, std::vector<TRevisionQuestion>& questions) {
  std::vector<std::string_view> keys;
  keys.reserve(questions.size());
  for (const auto& question : questions) keys.push_back(question.FKey);
  // Each value whole, as IsCurrent compares it.
  const auto answer = [&](std::size_t i, std::optional<std::string_view> value) {
    if (value) questions[i].FCurrent = questions[i].FRevision == *value;
  };
  FCache.ForEachProfileValue(KStoreSection, keys, std::numeric_limits<unsigned>::max(), answer, folder.FStoreFile);
}

void TRevisionStores::ReadAhead(const TMirrorFolder& folder) { FCache.ReadProfileAhead(folder.FStoreFile); }

void TRevisionStores::StoreRevision(const TFileEntry& entry) {
  FCache.WritePrivateProfileString(KStoreSection, entry.FStoreKey, entry.FRevision, entry.StoreFile());
}

void TRevisionStores::StoreRevisions(const std::vector<TFileEntry>& entries) {
  std::vector<TProfileEntry> run;
  for (std::size_t i = 0; i < entries.size();) {
    // The entries of one folder in a row go to its store together.
    const std::string& storeFile = entries[i].StoreFile();
    run.clear();
    for (; i < entries.size() && entries[i].StoreFile() == storeFile; ++i)
      run.emplace_back(entries[i].FStoreKey, entries[i].FRevision);
    FCache.WritePrivateProfileStrings(KStoreSection, run, storeFile);
  }
}

bool TRevisionStores::ForgetRevision(const TMirrorFolder& folder, std::string_view key) {
  char stored[2];  // enough to tell an empty entry from one naming a revision
  if (FCache.GetPrivateProfileString(KStoreSection, key, "", stored, sizeof stored, folder.FStoreFile) == 0)
    return false;
  // The empty revision is the only one a store may name for bytes it does not know. The
  // rewrite's bytes are synced before its rename; the folder sync makes that rename durable
  // before the download's own.
  if (FCache.WritePrivateProfileString(KStoreSection, key, "", folder.FStoreFile)) SyncFolder(folder.FPath);
  return true;
}
