// The second crawl's cost per row, without the socket: a 10,000-row page through its reader,
// and every file it lists found current in a mirror folder that holds them all (the folder
// read once and the store read once, as in a crawl) with its "-- " line made visible, as
// pelmor-cli shows it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "bench/micro/bench_data.h"
#include "crawl/file_state_prefetch.h"
#include "crawl/listing/reader.h"
#include "mirror/file_check.h"
#include "mirror/file_entry.h"
#include "mirror/revision_store.h"
#include "platform/visible_text.h"

namespace {

const std::string KBase = "/cgi-bin/viewcvs.cgi/flat/";

const std::string& BigPage() {
  static const std::string page = MakeListingPage(KListingRows);
  return page;
}

const std::vector<TListedTarget>& BigPageTargets() {
  static const std::vector<TListedTarget> targets = ReadListingPage(BigPage(), TLinkOrigin{}, KBase);
  return targets;
}

// A mirror root whose folder of the page holds every listed file at its listed revision.
class TCurrentMirror {
public:
  TCurrentMirror() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    FRoot = pattern;
    std::filesystem::create_directories(FRoot + KBase);
    TRevisionStores stores;
    for (const auto& target : BigPageTargets()) {
      const auto file = PrepareFileEntry(FRoot, target.FMirrorPath, target.FRevision);
      if (!file) continue;
      const int fd = open(file->FLocalFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
      stores.StoreRevision(*file);
    }
  }
  ~TCurrentMirror() {
    std::error_code ignored;
    if (!FRoot.empty()) std::filesystem::remove_all(FRoot, ignored);
  }
  TCurrentMirror(const TCurrentMirror&) = delete;
  TCurrentMirror& operator=(const TCurrentMirror&) = delete;

  const std::string& Root() const { return FRoot; }

private:
  std::string FRoot;
};

void BM_ReadListingPage(benchmark::State& state) {
  for (auto _ : state) {
    const auto targets = ReadListingPage(BigPage(), TLinkOrigin{}, KBase);
    if (targets.size() != KListingRows) {
      state.SkipWithError("the reader did not give one target per row");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_ReadListingPage)->Unit(benchmark::kMillisecond)->UseRealTime();

// Each iteration is a new crawl: the folder is read again, the store checked again.
void BM_CheckCurrentFiles(benchmark::State& state) {
  const TCurrentMirror mirror;
  std::string shown;
  for (auto _ : state) {
    TRevisionStores stores;
    TFolderEntries folders(stores);
    shown.clear();
    std::size_t current = 0;
    for (const auto& target : BigPageTargets()) {
      const auto file = PrepareFileEntry(mirror.Root(), target.FMirrorPath, target.FRevision);
      if (!file || CheckFileEntry(*file, folders, stores) != TFileState::Current) continue;
      ++current;
      shown.append(VisibleText("-- " + file->FLocalFile)).push_back('\n');
    }
    if (current != KListingRows) {
      state.SkipWithError("not every listed file was current");
      break;
    }
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_CheckCurrentFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same files prefetched on threads while they are taken from the top of the stack, as
// a crawl takes a long run: with the folder not read yet (0: a stat per name), or read while
// the page arrived (1: its names, read outside the timing).
void BM_CheckCurrentFilesAhead(benchmark::State& state) {
  const TCurrentMirror mirror;
  const std::vector<TListedTarget>& pending = BigPageTargets();
  const bool folderRead = state.range(0) == 1;
  std::string shown;
  for (auto _ : state) {
    state.PauseTiming();
    TRevisionStores stores;
    TFolderEntries folders(stores);
    if (folderRead) folders.NamesOf(mirror.Root() + KBase);
    shown.clear();
    state.ResumeTiming();
    std::size_t current = 0;
    TLookupAtTurn atTurn(mirror.Root(), folders, stores);
    TPrefetchedLookup lookup(atTurn, stores);
    TFileStatePrefetch prefetch(mirror.Root(), pending, 0, pending.size(), folders, stores, 0);
    for (std::size_t top = pending.size(); top-- > 0;) {
      prefetch.LookUp(top, 0, lookup);
      const TFileEntry* file = lookup.EntryOf(pending[top]);
      if (!file || lookup.StateOf(*file) != TFileState::Current) continue;
      ++current;
      shown.append(VisibleText("-- " + file->FLocalFile)).push_back('\n');
    }
    if (current != KListingRows) {
      state.SkipWithError("not every listed file was current");
      break;
    }
    benchmark::DoNotOptimize(shown.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * KListingRows));
}
BENCHMARK(BM_CheckCurrentFilesAhead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
