// The revision store of one directory with 10,000 files: recording every file (as a first
// crawl does), skipping every file (as a second crawl does, starting from a store no
// process has read yet), and the baseline the skip is held to: one pass over the store
// file, reading it whole and indexing its lines once.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <unordered_map>

#include "bench/micro/bench_data.h"
#include "mirror/revision_store.h"
#include "platform/profile_format.h"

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
  // The local file names of the first `count` files of the directory.
  std::vector<std::string> LocalFiles(std::size_t count) const {
    std::vector<std::string> files;
    for (std::size_t i = 0; i < count; ++i) files.push_back(FPath + "/" + SyntheticFileName(i));
    return files;
  }

private:
  std::string FPath;
};

std::string ReadWhole(const std::string& fileName) {
  const int fd = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes;
  char chunk[65536];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) > 0) bytes.append(chunk, static_cast<std::size_t>(n));
  close(fd);
  return bytes;
}

// The store of a directory with every file recorded, made once with StoreRevision itself.
const std::string& FullStoreBytes() {
  static const std::string bytes = [] {
    TScratchDir dir;
    const auto files = dir.LocalFiles(KListingRows);
    for (std::size_t i = 0; i < files.size(); ++i) StoreRevision(files[i], RevisionOf(i));
    return ReadWhole(dir.StoreFile());
  }();
  return bytes;
}

bool WriteStore(const TScratchDir& dir) {
  std::ofstream out(dir.StoreFile(), std::ios::binary);
  out << FullStoreBytes();
  return static_cast<bool>(out.flush());
}

// Arg: files recorded into one new store.
void BM_StoreRecord(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  // Out here, each round's folder and names go away while the next round is made, untimed.
  std::optional<TScratchDir> scratch;
  std::vector<std::string> files;
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    files = dir.LocalFiles(count);
    state.ResumeTiming();
    for (std::size_t i = 0; i < count; ++i) StoreRevision(files[i], RevisionOf(i));
    state.PauseTiming();
    const bool same = FullStoreBytes().rfind(ReadWhole(dir.StoreFile()), 0) == 0 &&
                      (count != KListingRows || ReadWhole(dir.StoreFile()) == FullStoreBytes());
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
  std::vector<std::string> revisions;
  for (std::size_t i = 0; i < KListingRows; ++i) revisions.push_back(RevisionOf(i));
  std::optional<TScratchDir> scratch;  // replaced, and so removed, while the clock is paused
  std::vector<std::string> files;
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    files = dir.LocalFiles(KListingRows);
    const bool written = dir.IsMade() && WriteStore(dir);
    state.ResumeTiming();
    std::size_t current = 0;
    for (std::size_t i = 0; i < files.size(); ++i) current += IsCurrent(files[i], revisions[i]);
    if (!written || current != KListingRows) {
      state.SkipWithError("a recorded file was not found current");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_StoreSkip)->Unit(benchmark::kMillisecond);

// The baseline: the store file read whole, then every key line split and indexed once.
void BM_StoreOnePass(benchmark::State& state) {
  std::optional<TScratchDir> scratch;  // replaced, and so removed, while the clock is paused
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    const bool written = dir.IsMade() && WriteStore(dir);
    state.ResumeTiming();
    const std::string bytes = ReadWhole(dir.StoreFile());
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
    if (!written || index.size() != KListingRows) {
      state.SkipWithError("the pass did not find every key");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullStoreBytes().size()));
}
BENCHMARK(BM_StoreOnePass)->Unit(benchmark::kMillisecond);

// The store's own first read: the file read whole and parsed by the profile format, as the
// first question of a crawl pays it.
void BM_StoreParseOnce(benchmark::State& state) {
  std::optional<TScratchDir> scratch;  // replaced, and so removed, while the clock is paused
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    const bool written = dir.IsMade() && WriteStore(dir);
    state.ResumeTiming();
    const TProfileText text(ReadWhole(dir.StoreFile()));
    if (!written || text.Find("rev", SyntheticFileName(KListingRows - 1)) != RevisionOf(KListingRows - 1)) {
      state.SkipWithError("the parsed store lacks the last key");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullStoreBytes().size()));
}
BENCHMARK(BM_StoreParseOnce)->Unit(benchmark::kMillisecond);

// Reading the file whole and nothing else: the I/O part of the baseline.
void BM_StoreReadWhole(benchmark::State& state) {
  std::optional<TScratchDir> scratch;  // replaced, and so removed, while the clock is paused
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    const bool written = dir.IsMade() && WriteStore(dir);
    state.ResumeTiming();
    const std::string bytes = ReadWhole(dir.StoreFile());
    if (!written || bytes.size() != FullStoreBytes().size()) {
      state.SkipWithError("the store file was not read whole");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FullStoreBytes().size()));
}
BENCHMARK(BM_StoreReadWhole)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// One stat() of the store file per file of the directory: what checking a cached store
// against the disk on every question costs by itself.
void BM_StoreStatEach(benchmark::State& state) {
  std::optional<TScratchDir> scratch;  // replaced, and so removed, while the clock is paused
  for (auto _ : state) {
    state.PauseTiming();
    const TScratchDir& dir = scratch.emplace();
    const bool written = dir.IsMade() && WriteStore(dir);
    const std::string storeFile = dir.StoreFile();
    state.ResumeTiming();
    std::size_t found = 0;
    struct stat st;
    for (std::size_t i = 0; i < KListingRows; ++i) found += stat(storeFile.c_str(), &st) == 0;
    if (!written || found != KListingRows) {
      state.SkipWithError("the store file could not be examined");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_StoreStatEach)->Unit(benchmark::kMillisecond);

}  // namespace
