// Our stand-in for the two profile functions the revision store is written against, with the
// cache they read through. One cache serves one crawl: a file is checked against the disk
// (device, inode, size and modification time) on its first read from the cache and on every
// write, so an edit by another program before the crawl is always seen, while a crawl that
// asks about thousands of files in one folder does not stat the store for each of them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One key and its value.
using TProfileEntry = std::pair<std::string_view, std::string_view>;

class TProfileCache {
public:
  // Copies the value of `key` in `section` of `fileName` into `buffer` (at most size - 1
  // bytes, then a zero byte); a missing file, section or key gives `defaultValue`. Returns the
  // count copied. Never fails.
  unsigned GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                   char* buffer, unsigned size, const std::string& fileName);

  // Gives `answer` the value of each of `keys` in `section` of `fileName`, in order, as
  // GetPrivateProfileString copies it into a buffer of `size` bytes, one at least (nothing for
  // a missing file, section or key), with one hold of the cache for them all. A value lives
  // only until `answer` returns. Never fails but for what `answer` raises.
  void ForEachProfileValue(std::string_view section, const std::vector<std::string_view>& keys, unsigned size,
                           const std::function<void(std::size_t, std::optional<std::string_view>)>& answer,
                           const std::string& fileName);

  // Writes `key`=`value` into `section` of `fileName`, creating file, section and key when
  // missing and replacing the value otherwise. The file is replaced atomically (or, for a new
  // last key, appended to), so a failure leaves it as it was. A line that would not read back
  // as written (line ends, zero bytes, an "=" in the key...) is not written. Returns false
  // when nothing was written; never raises.
  bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                 const std::string& fileName);

  // Writes each entry into `section` of `fileName`, in order, exactly as one call of
  // WritePrivateProfileString per entry would (an entry that call would not write is not
  // written); a run of new last keys of a cached file is appended with one write. Never raises.
  void WritePrivateProfileStrings(std::string_view section, const std::vector<TProfileEntry>& entries,
                                  const std::string& fileName);

  // Reads and parses `fileName` into the cache, unless it is there already, without holding
  // up the other profile calls meanwhile: its first read checks it against the disk, and so
  // never finds it stale. Never fails.
  void ReadProfileAhead(const std::string& fileName);

  // Forgets every file read, for the next crawl. Never fails.
  void clear();

  TProfileCache();
  ~TProfileCache();
  TProfileCache(const TProfileCache&) = delete;
  TProfileCache& operator=(const TProfileCache&) = delete;

private:
  struct TFiles;
  std::unique_ptr<TFiles> FFiles;
};
