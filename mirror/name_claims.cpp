/*
 * Finds URL paths whose decoded bytes differ but which land on one local file, and makes the store
 * forget keys that such a pair leaves behind. The first path to claim a local file stays on record
 * until clear(), and a later one with other bytes is handed that claim. ASCII names skip all this.
 */
#include "mirror/name_claims.h"

#include <algorithm>

#include "mirror/url_path.h"
#include "platform/utf8_text.h"

namespace {

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::optional<TNameClaim> TNameClaims::Claim(const TFileEntry& entry, std::string_view mirrorPath,
                                             const std::string& target) {
  if (!MayGoBeyondAscii(mirrorPath)) return std::nullopt;
  std::string decoded = UrlToLocalPath(mirrorPath);
  if (IsAscii(decoded)) return std::nullopt;
  std::lock_guard lock(FLock);
  // Lookup and insertion share one lock, so two threads cannot both come first.
  const auto first = FClaims.find(entry.FLocalFile);
  if (first == FClaims.end()) {
    FClaims.emplace(entry.FLocalFile, TNameClaim{target, std::move(decoded), entry.FStoreKey, entry.FRevision});
    return std::nullopt;
  }
  // The same name again (listed twice, or escaped another way) is the same file.
  if (first->second.FDecodedPath == decoded) return std::nullopt;
  return first->second;
}

void TNameClaims::clear() {
  std::lock_guard lock(FLock);
  FClaims.clear();
}

bool MayGoBeyondAscii(std::string_view mirrorPath) {
  // Without an escape a path beyond ASCII shows it in its own bytes.
  return !IsAscii(mirrorPath) || mirrorPath.find('%') != std::string_view::npos;
}

std::optional<std::string> TwinStoreKeyOf(std::string_view storeKey) {
  if (IsAscii(storeKey)) return std::nullopt;
  std::string text = Utf8TextOf(storeKey);
  if (text != storeKey) return text;
  // The key was UTF-8 already, so its twin lies the other way: "\xC3\xA9" gives "\xE9".
  return Windows1252BytesOf(storeKey);
}

bool ForgetRevisionsOfTwinNames(const TFileEntry& entry, TRevisionStores& stores) {
  const auto twin = TwinStoreKeyOf(entry.FStoreKey);
  // The entry's own key is touched only after the twin's call returns true.
  if (!twin || !stores.ForgetRevision(*entry.FFolder, *twin)) return false;
  stores.ForgetRevision(*entry.FFolder, entry.FStoreKey);
  return true;
}

void ForgetRevisionOfSecondName(const TFileEntry& entry, const TNameClaim& first, bool firstFetched,
                                TRevisionStores& stores) {
  if (entry.FStoreKey == first.FStoreKey) return;
  // With firstFetched set, the first name's key stays.
  if (stores.ForgetRevision(*entry.FFolder, entry.FStoreKey) && !firstFetched)
    stores.ForgetRevision(*entry.FFolder, first.FStoreKey);
}
