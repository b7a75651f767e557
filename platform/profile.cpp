#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <list>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/profile_format.h"
#include "platform/temp_file.h"
#include "platform/whole_file.h"

namespace {

struct TFileStamp {
  dev_t FDevice = 0;
  ino_t FInode = 0;
  off_t FSize = -1;
  timespec FModified{};

  bool operator==(const TFileStamp& o) const {
    return FDevice == o.FDevice && FInode == o.FInode && FSize == o.FSize &&
           FModified.tv_sec == o.FModified.tv_sec && FModified.tv_nsec == o.FModified.tv_nsec;
  }
};

std::optional<TFileStamp> StampOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return {};
  return TFileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

std::optional<TFileStamp> StampOf(const std::string& fileName) {
  struct stat st;
  if (stat(fileName.c_str(), &st) != 0) return {};
  return StampOf(st);
}

std::optional<TFileStamp> StampOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return {};
  return StampOf(st);
}

struct TCachedProfile {
  std::string FFileName;
  TFileStamp FStamp;
  TProfileText FText;
  bool FChecked = false;  // FStamp was checked against the disk since the file was cached
  TProfileText::TFindHint FHint;  // a crawl asks for a folder's files in the store's order
};

// A crawl works through one directory per connection at a time (16 connections at most),
// so this is plenty.
constexpr std::size_t KCacheEntries = 32;
using TCachedList = std::list<TCachedProfile>;  // most recently used first

void Forget(TCachedList& cache, const std::string& fileName) {
  cache.remove_if([&](const TCachedProfile& c) { return c.FFileName == fileName; });
}

// The cached entry of the file, as it was last read or written, without looking at the disk.
TCachedProfile* Cached(TCachedList& cache, const std::string& fileName) {
  auto it = std::find_if(cache.begin(), cache.end(), [&](const TCachedProfile& c) { return c.FFileName == fileName; });
  if (it == cache.end()) return nullptr;
  cache.splice(cache.begin(), cache, it);
  return &cache.front();
}

void Push(TCachedList& cache, TCachedProfile profile) {
  cache.push_front(std::move(profile));
  if (cache.size() > KCacheEntries) cache.pop_back();
}

enum class TCheck { Once, Always };

// The parsed file, read again when its stamp changed; null when it cannot be read.
TCachedProfile* Load(TCachedList& cache, const std::string& fileName, TCheck check) {
  TCachedProfile* cached = Cached(cache, fileName);
  if (cached != nullptr && check == TCheck::Once && cached->FChecked) return cached;
  const auto stamp = StampOf(fileName);
  if (cached != nullptr && stamp && cached->FStamp == *stamp) {
    cached->FChecked = true;
    return cached;
  }
  // Cached() moved it to the front.
  if (cached != nullptr) cache.pop_front();
  if (!stamp) return nullptr;
  auto bytes = ReadWhole(fileName);
  const auto after = StampOf(fileName);
  if (!bytes || !after) return nullptr;
  Push(cache, {fileName, *after, TProfileText(std::move(*bytes)), true, {}});
  return &cache.front();
}

void Remember(TCachedList& cache, const std::string& fileName, TProfileText text) {
  Forget(cache, fileName);
  if (const auto stamp = StampOf(fileName)) Push(cache, {fileName, *stamp, std::move(text), true, {}});
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

enum class TAppend { Done, Changed, Failed };

// Appends in place when the file is still exactly the one stamped `expected` (checked on
// the open file itself), and stamps it anew; a short write is cut off again, so no torn
// line stays behind.
TAppend Append(const std::string& fileName, const std::string& bytes, TFileStamp& stamp) {
  // A file that cannot be opened may be gone: the caller looks at the disk again.
  const int fd = open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return TAppend::Changed;
  const auto before = StampOf(fd);
  if (!before || !(*before == stamp)) {
    close(fd);
    return TAppend::Changed;
  }
  if (!WriteAll(fd, bytes)) {
    [[maybe_unused]] int r = ftruncate(fd, stamp.FSize);
    close(fd);
    return TAppend::Failed;
  }
  const auto after = StampOf(fd);
  if (close(fd) != 0 || !after) return TAppend::Failed;
  stamp = *after;
  return TAppend::Done;
}

// Replaces the file by a complete new one, so readers see the old or the new file only.
bool Replace(const std::string& fileName, const std::string& bytes) {
  TTempFile temp(fileName, KProfileTempTag);
  if (!temp.IsOpen() || !WriteAll(temp.Fd(), bytes)) return false;
  return temp.CommitAs(fileName);
}

// What a buffer of `size` bytes (one at least) gets of a value: a C string, which ends at the
// value's first zero byte and at the buffer's end.
std::string_view AsCopiedInto(std::string_view value, unsigned size) {
  return value.substr(0, std::min<std::size_t>(strnlen(value.data(), value.size()), size - 1));
}

}  // namespace

struct TProfileCache::TFiles {
  std::mutex FLock;
  TCachedList FCached;
};

TProfileCache::TProfileCache() : FFiles(std::make_unique<TFiles>()) {}
TProfileCache::~TProfileCache() = default;

unsigned TProfileCache::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                std::string_view defaultValue, char* buffer, unsigned size,
                                                const std::string& fileName) {
  if (buffer == nullptr || size == 0) return 0;
  std::lock_guard lock(FFiles->FLock);
  std::string_view value = defaultValue;
  if (auto* cached = Load(FFiles->FCached, fileName, TCheck::Once))
    if (const auto found = cached->FText.Find(section, key, cached->FHint)) value = *found;
  const std::string_view copied = AsCopiedInto(value, size);
  std::memcpy(buffer, copied.data(), copied.size());
  buffer[copied.size()] = '\0';
  return static_cast<unsigned>(copied.size());
}

void TProfileCache::ForEachProfileValue(
    std::string_view section, const std::vector<std::string_view>& keys, unsigned size,
    const std::function<void(std::size_t, std::optional<std::string_view>)>& answer, const std::string& fileName) {
  std::lock_guard lock(FFiles->FLock);
  auto* cached = Load(FFiles->FCached, fileName, TCheck::Once);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto found = cached ? cached->FText.Find(section, keys[i], cached->FHint) : std::nullopt;
    answer(i, found ? std::optional<std::string_view>(AsCopiedInto(*found, size)) : std::nullopt);
  }
}

namespace {

// WritePrivateProfileString with the cache's lock held.
bool WriteLocked(TCachedList& cache, std::string_view section, std::string_view key, std::string_view value,
                 const std::string& fileName) {
  if (!IsFaithfulProfileLine(key, value)) return false;
  // A new last key of a cached store, the usual write of a crawl, is appended at once: the
  // append itself checks that the file is still the one cached.
  if (TCachedProfile* cached = Cached(cache, fileName)) {
    if (const auto appendix = cached->FText.AppendixFor(section, key, value)) {
      const TAppend result = Append(fileName, *appendix, cached->FStamp);
      if (result == TAppend::Done) {
        cached->FText.Set(section, key, value);
        cached->FChecked = true;
        return true;
      }
      if (result == TAppend::Failed) {
        Forget(cache, fileName);
        return false;
      }
    }
  }
  // Otherwise the write looks at the disk first: it must not overwrite what another
  // program wrote meanwhile.
  TCachedProfile* cached = Load(cache, fileName, TCheck::Always);
  if (cached == nullptr) {
    if (StampOf(fileName)) return false;  // there, but unreadable: leave it alone
    TProfileText text({});
    text.Set(section, key, value);
    if (!Replace(fileName, text.Render())) return false;
    Remember(cache, fileName, std::move(text));
    return true;
  }
  // The cached text is changed in place: copying it per write would make a directory of
  // many files cost quadratic time.
  if (const auto appendix = cached->FText.AppendixFor(section, key, value)) {
    if (Append(fileName, *appendix, cached->FStamp) != TAppend::Done) {
      Forget(cache, fileName);
      return false;
    }
    cached->FText.Set(section, key, value);
    return true;
  }
  cached->FText.Set(section, key, value);
  const auto stamp = Replace(fileName, cached->FText.Render()) ? StampOf(fileName) : std::nullopt;
  if (!stamp) {
    Forget(cache, fileName);
    return false;
  }
  cached->FStamp = *stamp;
  cached->FChecked = true;
  return true;
}

// Appends, with one write, the entries from `first` on that are new last keys of the
// cached file, each in turn, up to the first that is not (one that may not be written is
// skipped, as the one-entry write skips it). Returns where it stopped; nothing is appended
// to a file that is not cached or that changed on disk, and it then returns `first`.
std::size_t AppendRun(TCachedList& cache, std::string_view section, const std::vector<TProfileEntry>& entries,
                      std::size_t first, const std::string& fileName) {
  TCachedProfile* cached = Cached(cache, fileName);
  if (cached == nullptr) return first;
  std::string appendix;
  std::size_t end = first;
  // The text is changed as the run grows, so that each key is checked against the ones
  // before it; a failed append forgets it.
  for (; end < entries.size(); ++end) {
    const auto& [key, value] = entries[end];
    if (!IsFaithfulProfileLine(key, value)) continue;
    const auto more = cached->FText.AppendixFor(section, key, value);
    if (!more) break;
    appendix += *more;
    cached->FText.Set(section, key, value);
  }
  if (appendix.empty()) return end;
  if (Append(fileName, appendix, cached->FStamp) != TAppend::Done) {
    Forget(cache, fileName);
    return first;
  }
  cached->FChecked = true;
  return end;
}

}  // namespace

bool TProfileCache::WritePrivateProfileString(std::string_view section, std::string_view key,
                                              std::string_view value, const std::string& fileName) {
  std::lock_guard lock(FFiles->FLock);
  return WriteLocked(FFiles->FCached, section, key, value, fileName);
}

void TProfileCache::WritePrivateProfileStrings(std::string_view section, const std::vector<TProfileEntry>& entries,
                                               const std::string& fileName) {
  std::lock_guard lock(FFiles->FLock);
  for (std::size_t i = 0; i < entries.size();) {
    const std::size_t end = AppendRun(FFiles->FCached, section, entries, i, fileName);
    if (end > i) {
      i = end;
      continue;
    }
    // Not a new last key of a cached file: written on its own, as the single call writes.
    WriteLocked(FFiles->FCached, section, entries[i].first, entries[i].second, fileName);
    ++i;
  }
}

void TProfileCache::ReadProfileAhead(const std::string& fileName) {
  {
    std::lock_guard lock(FFiles->FLock);
    if (Cached(FFiles->FCached, fileName) != nullptr) return;
  }
  const auto stamp = StampOf(fileName);
  if (!stamp) return;
  auto bytes = ReadWhole(fileName);
  const auto after = StampOf(fileName);
  // A file that changed while it was read is left to its first read.
  if (!bytes || !after || !(*after == *stamp)) return;
  TProfileText text(std::move(*bytes));
  std::lock_guard lock(FFiles->FLock);
  // Whatever was read or written meanwhile is newer than these bytes.
  if (Cached(FFiles->FCached, fileName) != nullptr) return;
  // Not checked yet: the first read compares the stamp with the disk before trusting it.
  Push(FFiles->FCached, {fileName, *after, std::move(text), false, {}});
}

void TProfileCache::clear() {
  std::lock_guard lock(FFiles->FLock);
  FFiles->FCached.clear();
}
