#include "crawl/file_checks_ahead.h"

#include <algorithm>
#include <new>

#include "platform/crawl_error.h"
#include "platform/thread_start.h"

namespace {

// Asks each folder's store once for the regular files of a chunk, in their order.
void AnswerStores(std::vector<TCheckedAhead>& checks, TRevisionStores& stores) {
  std::vector<TRevisionQuestion> questions;
  std::vector<TCheckedAhead*> asking;
  const TMirrorFolder* folder = nullptr;
  const auto ask = [&] {
    if (asking.empty()) return;
    stores.AnswerIsCurrent(*folder, questions);
    for (std::size_t i = 0; i < asking.size(); ++i) asking[i]->FInStore = questions[i].FCurrent;
    questions.clear();
    asking.clear();
  };
  for (auto& check : checks) {
    if (!check.FPrepared || !check.FEntry || check.FKind != TEntryKind::Regular) continue;
    const TMirrorFolder& place = *check.FEntry->FFolder;
    if (folder == nullptr || place.FPath != folder->FPath) {
      ask();
      folder = &place;
    }
    questions.push_back({check.FEntry->FStoreKey, check.FEntry->FRevision});
    asking.push_back(&check);
  }
  ask();
}

}  // namespace

TFileChecksAhead::TFileChecksAhead(const std::string& mirrorRoot, const std::vector<TListedTarget>& pending,
                                   std::size_t from, std::size_t to, TFolderEntries& folders,
                                   TRevisionStores& stores, std::uint64_t filesTried)
    : FMirrorRoot(mirrorRoot), FPending(pending), FFolders(folders), FStores(stores), FFrom(from), FTo(to),
      FFilesTried(filesTried),
      FChunkCount((to - from + KChunkFiles - 1) / KChunkFiles), FChunks(new TChunk[FChunkCount]) {
  // The caller's thread checks too, whenever the chunk it needs is still waiting.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({cores - 1, KThreadsAtMost, FChunkCount - 1});
  FThreads.resize(threads);
  for (auto& thread : FThreads)
    if (!StartThread(thread, [this] { Work(); })) break;
}

TFileChecksAhead::~TFileChecksAhead() {
  // The chunks not taken yet are not checked for nothing.
  FNextChunk.store(FChunkCount);
  FEnded.count_down();
  for (auto& thread : FThreads)
    if (thread.joinable()) thread.join();
}

std::size_t TFileChecksAhead::ChunkFrom(std::size_t k) const {
  const std::size_t to = ChunkTo(k);
  return to - FFrom > KChunkFiles ? to - KChunkFiles : FFrom;
}

void TFileChecksAhead::Work() {
  std::vector<std::size_t> mine;
  for (std::size_t k; (k = FNextChunk.fetch_add(1)) < FChunkCount;) {
    CheckChunk(k);
    mine.push_back(k);
  }
  // The checks' memory came from this thread's heap, where it is freed at little cost: freed
  // by another thread, each piece of it costs a lock of this one's.
  FEnded.wait();
  for (const std::size_t k : mine) std::vector<TCheckedAhead>().swap(FChunks[k].FChecks);
}

void TFileChecksAhead::CheckChunk(std::size_t k) {
  TChunk& chunk = FChunks[k];
  try {
    Fill(k);
    chunk.FState.store(Done);
  } catch (const std::bad_alloc&) {
    // Its files are checked at their turns, as without checks ahead.
    chunk.FState.store(GivenUp);
  }
  chunk.FState.notify_all();
}

void TFileChecksAhead::Fill(std::size_t k) {
  const std::size_t from = ChunkFrom(k);
  std::vector<TCheckedAhead>& checks = FChunks[k].FChecks;
  checks.resize(ChunkTo(k) - from);
  // A run's files mostly share a folder: its names are looked for once, not once per file.
  // Where the folder is still being read, each name is asked of the system instead: the
  // threads' stats end sooner than one thread's read of a folder of thousands.
  std::string folder;
  bool looked = false;
  std::shared_ptr<const TFolderNames> names;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const TListedTarget& target = FPending[from + i];
    TCheckedAhead& check = checks[i];
    try {
      check.FEntry = PrepareFileEntry(FMirrorRoot, target.FMirrorPath, target.FRevision);
    } catch (const ECrawlError&) {
      // Raised again at the file's turn, where it belongs.
      continue;
    }
    check.FPrepared = true;
    if (!check.FEntry || !NeedsKind(*check.FEntry)) continue;
    const std::string& place = check.FEntry->Folder();
    if (!looked || place != folder) {
      folder = place;
      names = FFolders.NamesIfRead(folder);
      looked = true;
    }
    check.FKind = names ? names->KindOf(*check.FEntry) : TFolderEntries::KindByStat(check.FEntry->FLocalFile);
  }
  AnswerStores(checks, FStores);
}

TFoundAhead TFileChecksAhead::At(std::size_t position, std::uint64_t filesTried) {
  const std::size_t k = (FTo - 1 - position) / KChunkFiles;
  TChunk& chunk = FChunks[k];
  if (chunk.FState.load() == Waiting) {
    // The chunks are taken in order and asked for in order: a waiting one no thread has taken
    // is the next to take.
    std::size_t next = k;
    if (FNextChunk.compare_exchange_strong(next, k + 1))
      CheckChunk(k);
    else
      chunk.FState.wait(Waiting);
  }
  if (chunk.FState.load() != Done) return {};
  // A download since the checks may have changed a store they read.
  const TCheckedAhead& check = chunk.FChecks[position - ChunkFrom(k)];
  return {&check, filesTried == FFilesTried ? std::optional<bool>(check.FInStore) : std::nullopt};
}
