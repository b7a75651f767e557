// Listed names that become one file on disk. A name is written to disk as UTF-8, its bytes
// read as Windows-1252 where they are not UTF-8 already, so `caf%E9.txt` and `caf%C3%A9.txt`
// are two store keys but one file `café.txt`. The first of them in a crawl has the file; a
// later one is refused.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "mirror/file_entry.h"
#include "mirror/revision_store.h"

// The name that has a file in this crawl: its request target, its decoded URL path, and its
// key and revision in the store.
struct TNameClaim {
  std::string FTarget;
  std::string FDecodedPath;
  std::string FStoreKey;
  std::string FRevision;
};

// The files of one crawl that a name beyond ASCII has been placed at; shared by the crawl's
// connections.
class TNameClaims {
public:
  // Gives the entry's file to this name (its URL path before any query, still encoded, and
  // its request target) unless another name had it first in this crawl: then the claim of
  // that name. Names all in ASCII can only have a file of their own, so they are not
  // recorded. Raises the number-conversion failure of a bad escape, as PrepareFileEntry does.
  std::optional<TNameClaim> Claim(const TFileEntry& entry, std::string_view mirrorPath, const std::string& target);
  void clear();

private:
  std::mutex FLock;
  std::unordered_map<std::string, TNameClaim> FClaims;  // by local file
};

// False for a URL path (still encoded) that can only have a file of its own: all ASCII and
// without escapes, as most are. Never fails.
bool MayGoBeyondAscii(std::string_view mirrorPath);

// The other store key whose name is the same file on disk as `storeKey`'s: the UTF-8 bytes
// of a name read as Windows-1252, or the Windows-1252 bytes of a UTF-8 name; none for ASCII
// or where there is no such key. Never fails but for memory.
std::optional<std::string> TwinStoreKeyOf(std::string_view storeKey);

// When the entry's store also names a revision under its twin key, the file may hold the
// bytes of either name: both are forgotten (ForgetRevision) and true returned, so the file
// is fetched again. Never fails.
bool ForgetRevisionsOfTwinNames(const TFileEntry& entry, TRevisionStores& stores);

// For an entry refused because `first` has its file: its own revision names bytes that are
// not its own, so it is forgotten; where it named one, the file may hold those bytes, so the
// first name's is forgotten too, unless `firstFetched` (in this crawl). One key for both
// (two folder names of one folder on disk) is the first name's and stays. Never fails.
void ForgetRevisionOfSecondName(const TFileEntry& entry, const TNameClaim& first, bool firstFetched,
                                TRevisionStores& stores);
