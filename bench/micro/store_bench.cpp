// The revision store of one directory with 10,000 files: recording every file (as a first
// crawl does), skipping every file (as a second crawl does, starting from a store no
// process has read yet), and the baseline the skip is held to: one pass over the store
// file, reading it whole and indexing its lines once.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <type_traits>
#include <unordered_map>

#include "bench/micro/bench_data.h"
#include "mirror/file_check.h"
#include "mirror/file_entry.h"
#include "mirror/revision_store.h"
#include "platform/profile_format.h"
#include "platform/whole_file.h"

namespace {

std::string RevisionOf(std::size_t index) { return "1." + std::to_string(1 + index % 17); }

// A fresh folder per iteration, so no cache of an earlier iteration can know its store.
class TScratchDir {
public:
  TScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) FPath = pattern;
  }
  ~TScratchDir() {
    std::error_code ignored;
    if (!FPath.empty()) std::filesystem::remove_all(FPath, ignored);
  }
  TScratchDir(const TScratchDir&) = delete;
  TScratchDir& operator=(const TScratchDir&) = delete;

  bool IsMade() const { return !FPath.empty(); }
  std::string StoreFile() const { return FPath + "/Pelmor.ini"; }
  // The entries of the first `count` files of the directory, each at its revision.
  std::vector<TFileEntry> Entries(std::size_t count) const {
    const auto folder = MirrorFolderAt(FPath + "/");
    std::vector<TFileEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = SyntheticFileName(i);
      entries.push_back({folder, folder->FPath + name, name, RevisionOf(i)});
    }
    return entries;
  }

private:
  std::string FPath;
};

// The store file's bytes, read as the store itself reads them ("" when it cannot be read).
std::string StoreBytes(const TScratchDir& dir) { return ReadWhole(dir.StoreFile()).value_or(std::string()); }

// The store of a directory with every file recorded, made once with StoreRevision itself.
const std::string& FullStoreBytes() {
  static const std::string bytes = [] {
    TScratchDir dir;
    TRevisionStores stores;
    for (const auto& entry : dir.Entries(KListingRows)) stores.StoreRevision(entry);
    return StoreBytes(dir);
  }();
  return bytes;
}

bool WriteStore(const TScratchDir& dir) {
  std::ofstream out(dir.StoreFile(), std::ios::binary);
  out << FullStoreBytes();
  return static_cast<bool>(out.flush());
}

// Times `pass(dir, prepared)` once per iteration on a fresh folder holding the full store,
// `prepared` being what `prepare(dir)` made while the clock was paused; a pass that returns
// false ends the benchmark with `error`. The folder, and what was prepared for it, go away
// while the next iteration is set up, untimed.
template <class TPrepare, class TPass>
void TimeOnFullStore(benchmark::State& state, const char* error, TPrepare prepare, TPass pass) {
  std::optional<TScratchDir> scratch;
  std::optional<std::invoke_result_t<TPrepare&, const TScratchDir&>> prepared;
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    prepared.emplace(prepare(dir));
    const bool written = dir.IsMade() && WriteStore(dir);
    state.ResumeTiming();
    const bool right = pass(dir, *prepared);
    if (!written || !right) {
      state.SkipWithError(error);
      break;
    }
  }
}

// The same for a pass that needs nothing prepared.
template <class TPass>
void TimeOnFullStore(benchmark::State& state, const char* error, TPass pass) {
  TimeOnFullStore(
      state, error, [](const TScratchDir&) { return 0; },
      [&pass](const TScratchDir& dir, int) { return pass(dir); });
}

// Arg: files recorded into one new store.
void BM_StoreRecord(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  // Out here, each round's folder and names go away while the next round is made, untimed.
  std::optional<TScratchDir> scratch;
  std::optional<TRevisionStores> stores;
  std::vector<TFileEntry> files;
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    files = dir.Entries(count);
    stores.emplace();
    state.ResumeTiming();
    for (const auto& file : files) stores->StoreRevision(file);
    state.PauseTiming();
    const bool same = FullStoreBytes().rfind(StoreBytes(dir), 0) == 0 &&
                      (count != KListingRows || StoreBytes(dir) == FullStoreBytes());
    if (!dir.IsMade() || !same) {
      state.SkipWithError("the store does not hold what was recorded");
      break;
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}
BENCHMARK(BM_StoreRecord)->Arg(1'000)->Arg(KListingRows)->Unit(benchmark::kMillisecond);

// Every file of a full store asked for, each found current.
void BM_StoreSkip(benchmark::State& state) {
  // The listing hands the crawl its names and revisions; making them (and freeing them) is
  // not the store's work.
  TimeOnFullStore(
      state, "a recorded file was not found current",
      [](const TScratchDir& dir) { return dir.Entries(KListingRows); },
      [&](const TScratchDir&, const std::vector<TFileEntry>& files) {
        TRevisionStores stores;
        std::size_t current = 0;
        for (const auto& file : files) current += stores.IsCurrent(file);
        return current == KListingRows;
      });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_StoreSkip)->Unit(benchmark::kMillisecond);

// Every file of a full store asked for as the crawl asks before it skips one: its store
// entry, and a regular file of its name on disk.
void BM_FileEntrySkip(benchmark::State& state) {
  TimeOnFullStore(
      state, "a recorded file on disk was not found current",
      [](const TScratchDir& dir) {
        std::vector<TFileEntry> entries = dir.Entries(KListingRows);
        for (const auto& entry : entries) std::ofstream(entry.FLocalFile).flush();
        return entries;
      },
      [](const TScratchDir&, const std::vector<TFileEntry>& entries) {
        std::size_t current = 0;
        TRevisionStores stores;
        TFolderEntries folders(stores);
        for (const auto& entry : entries) current += CheckFileEntry(entry, folders, stores) == TFileState::Current;
        return current == KListingRows;
      });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_FileEntrySkip)->Unit(benchmark::kMillisecond);

// The baseline: the store file read whole, then every key line split and indexed once.
void BM_StoreOnePass(benchmark::State& state) {
  TimeOnFullStore(state, "the pass did not find every key", [](const TScratchDir& dir) {
    const std::string bytes = StoreBytes(dir);
    const std::string_view text = bytes;
    std::unordered_map<std::string_view, std::string_view> index;
    index.reserve(KListingRows);
    for (std::size_t start = 0; start < text.size();) {
      auto end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      const auto line = text.substr(start, end - start);
      if (const auto eq = line.find('='); eq != std::string_view::npos)
        index.emplace(line.substr(0, eq), line.substr(eq + 1));
      start = end + 1;
    }
    return index.size() == KListingRows;
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullStoreBytes().size()));
}
BENCHMARK(BM_StoreOnePass)->Unit(benchmark::kMillisecond);

// The store's own first read: the file read whole and parsed by the profile format, as the
// first question of a crawl pays it.
void BM_StoreParseOnce(benchmark::State& state) {
  TimeOnFullStore(state, "the parsed store lacks the last key", [](const TScratchDir& dir) {
    const TProfileText text(StoreBytes(dir));
    return text.Find("rev", SyntheticFileName(KListingRows - 1)) == RevisionOf(KListingRows - 1);
  });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullStoreBytes().size()));
}
BENCHMARK(BM_StoreParseOnce)->Unit(benchmark::kMillisecond);

// Reading the file whole and nothing else: the I/O part of the baseline.
void BM_StoreReadWhole(benchmark::State& state) {
  TimeOnFullStore(state, "the store file was not read whole",
                  [](const TScratchDir& dir) { return StoreBytes(dir).size() == FullStoreBytes().size(); });
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullStoreBytes().size()));
}
BENCHMARK(BM_StoreReadWhole)->Unit(benchmark::kMillisecond);

// One stat() of the store file per file of the directory: what checking a cached store
// against the disk on every question costs by itself.
void BM_StoreStatEach(benchmark::State& state) {
  TimeOnFullStore(
      state, "the store file could not be examined", [](const TScratchDir& dir) { return dir.StoreFile(); },
      [](const TScratchDir&, const std::string& storeFile) {
        std::size_t found = 0;
        struct stat st;
        for (std::size_t i = 0; i < KListingRows; ++i) found += stat(storeFile.c_str(), &st) == 0;
        return found == KListingRows;
      });
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_StoreStatEach)->Unit(benchmark::kMillisecond);

}  // namespace
