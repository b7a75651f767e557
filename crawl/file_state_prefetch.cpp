#include "crawl/file_state_prefetch.h"

#include <algorithm>
#include <new>

#include "platform/crawl_error.h"
#include "platform/thread_start.h"

namespace {

// Asks each folder's store once for the regular files of a chunk, in their order.
void AskStores(std::vector<TPrefetchedFile>& files, TRevisionStores& stores) {
  std::vector<TRevisionQuestion> questions;
  std::vector<TPrefetchedFile*> asking;
  const TMirrorFolder* folder = nullptr;
  const auto ask = [&] {
    if (asking.empty()) return;
    stores.AnswerIsCurrent(*folder, questions);
    for (std::size_t i = 0; i < asking.size(); ++i) asking[i]->FInStore = questions[i].FCurrent;
    questions.clear();
    asking.clear();
  };
  for (auto& file : files) {
    if (!file.FPrepared || !file.FEntry || file.FKind != TEntryKind::Regular) continue;
    const TMirrorFolder& itsFolder = *file.FEntry->FFolder;
    if (folder == nullptr || itsFolder.FPath != folder->FPath) {
      ask();
      folder = &itsFolder;
    }
    questions.push_back({file.FEntry->FStoreKey, file.FEntry->FRevision});
    asking.push_back(&file);
  }
  ask();
}

// Where the run of file targets at the top of the stack begins: a file pushes nothing, so
// they are taken one after the other, from the top down.
std::size_t FileRunStart(const std::vector<TListedTarget>& pending) {
  std::size_t from = pending.size();
  while (from > 0 && pending[from - 1].FKind == TTargetKind::File) --from;
  return from;
}

}  // namespace

TFileStatePrefetch::TFileStatePrefetch(const std::string& sourceRoot, const std::vector<TListedTarget>& pending,
                                       std::size_t from, std::size_t to, TFolderEntries& folders,
                                       TRevisionStores& stores, std::uint64_t filesTried)
    : FSourceRoot(sourceRoot), FPending(pending), FFolders(folders), FStores(stores), FFrom(from), FTo(to),
      FFilesTried(filesTried),
      FChunkCount((to - from + KChunkFiles - 1) / KChunkFiles), FChunks(new TChunk[FChunkCount]) {
  // The caller's thread takes chunks too, whenever the chunk it needs is still waiting.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads = std::min({cores - 1, KThreadsAtMost, FChunkCount - 1});
  FThreads.resize(threads);
  for (auto& thread : FThreads)
    if (!StartThread(thread, [this] { Work(); })) break;
}

TFileStatePrefetch::~TFileStatePrefetch() {
  // The chunks not taken yet are not looked at for nothing.
  FNextChunk.store(FChunkCount);
  FEnded.count_down();
  for (auto& thread : FThreads)
    if (thread.joinable()) thread.join();
}

std::size_t TFileStatePrefetch::ChunkFrom(std::size_t k) const {
  const std::size_t to = ChunkTo(k);
  return to - FFrom > KChunkFiles ? to - KChunkFiles : FFrom;
}

void TFileStatePrefetch::Work() {
  std::vector<std::size_t> mine;
  for (std::size_t k; (k = FNextChunk.fetch_add(1)) < FChunkCount;) {
    Prefetch(k);
    mine.push_back(k);
  }
  // The chunks' memory came from this thread's heap, where it is freed at little cost: freed
  // by another thread, each piece of it costs a lock of this one's.
  FEnded.wait();
  for (const std::size_t k : mine) std::vector<TPrefetchedFile>().swap(FChunks[k].FFiles);
}

void TFileStatePrefetch::Prefetch(std::size_t k) {
  TChunk& chunk = FChunks[k];
  try {
    Fill(k);
    chunk.FState.store(Done);
  } catch (const std::bad_alloc&) {
    // Its files are looked at at their turns, as without a prefetch.
    chunk.FState.store(GivenUp);
  }
  chunk.FState.notify_all();
}

void TFileStatePrefetch::Fill(std::size_t k) {
  const std::size_t from = ChunkFrom(k);
  std::vector<TPrefetchedFile>& files = FChunks[k].FFiles;
  files.resize(ChunkTo(k) - from);
  // A run's files mostly share a folder: its names are looked for once, not once per file.
  // Where the folder is still being read, each name is asked of the system instead: the
  // threads' stats end sooner than one thread's read of a folder of thousands.
  std::string folder;
  bool looked = false;
  std::shared_ptr<const TFolderNames> names;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const TListedTarget& target = FPending[from + i];
    TPrefetchedFile& file = files[i];
    try {
      file.FEntry = PrepareFileEntry(FSourceRoot, target.FMirrorPath, target.FRevision);
    } catch (const ECrawlError&) {
      // Raised again at the file's turn, where it belongs.
      continue;
    }
    file.FPrepared = true;
    if (!file.FEntry || !NeedsKind(*file.FEntry)) continue;
    const std::string& itsFolder = file.FEntry->Folder();
    if (!looked || itsFolder != folder) {
      folder = itsFolder;
      names = FFolders.NamesIfRead(folder);
      looked = true;
    }
    file.FKind = names ? names->KindOf(*file.FEntry) : TFolderEntries::KindByStat(file.FEntry->FLocalFile);
  }
  AskStores(files, FStores);
}

void TFileStatePrefetch::LookUp(std::size_t position, std::uint64_t filesTried, TPrefetchedLookup& lookup) {
  const std::size_t k = (FTo - 1 - position) / KChunkFiles;
  TChunk& chunk = FChunks[k];
  if (chunk.FState.load() == Waiting) {
    // The chunks are taken in order and asked for in order: a waiting one no thread has taken
    // is the next to take.
    std::size_t next = k;
    if (FNextChunk.compare_exchange_strong(next, k + 1))
      Prefetch(k);
    else
      chunk.FState.wait(Waiting);
  }
  if (chunk.FState.load() != Done) return lookup.Take(nullptr, std::nullopt);
  // A download since may have changed a store the chunk read.
  const TPrefetchedFile& file = chunk.FFiles[position - ChunkFrom(k)];
  lookup.Take(&file, filesTried == FFilesTried ? std::optional<bool>(file.FInStore) : std::nullopt);
}

const TFileEntry* TPrefetchedLookup::EntryOf(const TListedTarget& target) {
  if (!FFile) return FAtTurn.EntryOf(target);
  return FFile->FEntry ? &*FFile->FEntry : nullptr;
}

TFileState TPrefetchedLookup::StateOf(const TFileEntry& entry) {
  if (!FFile) return FAtTurn.StateOf(entry);
  return CheckFileEntryOfKind(entry, FFile->FKind, FStores, FInStore);
}

IFileLookup& TFileRunPrefetch::LookupForTop(std::uint64_t filesTried) {
  const std::size_t top = FPending.size() - 1;
  if (!FRun || !FRun->Covers(top)) {
    FRun.reset();
    FLookup.Take(nullptr, std::nullopt);
    if (FShortRunFrom && top >= *FShortRunFrom) return FLookup;
    // Below the run the stack may grow again, with targets no run has seen.
    FShortRunFrom.reset();
    if (FPending[top].FKind != TTargetKind::File) return FLookup;
    const std::size_t from = FileRunStart(FPending);
    if (FPending.size() - from < TFileStatePrefetch::KRunAtLeast) {
      FShortRunFrom = from;
      return FLookup;
    }
    FRun.emplace(FSourceRoot, FPending, from, FPending.size(), FFolders, FStores, filesTried);
  }
  FRun->LookUp(top, filesTried, FLookup);
  return FLookup;
}
