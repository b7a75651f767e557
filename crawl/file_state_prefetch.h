// Prefetching what the mirror holds for a long run of file targets, on a few threads, before
// their turns come: each file's entry, what its folder holds under that name, and whether its
// store holds the listed revision. The run is cut into chunks, taken from the top of the
// stack down, so the chunk the crawl needs next is the one being looked at or done. A file's
// turn takes what was found while no file has been downloaded since; after a download its
// store is asked again at its turn, so every answer is the one its turn would have given.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "crawl/file_visit.h"
#include "crawl/listing/listed_target.h"
#include "mirror/file_check.h"
#include "mirror/file_entry.h"
#include "mirror/folder_entries.h"
#include "mirror/revision_store.h"

// What was found of one file before its turn.
struct TPrefetchedFile {
  bool FPrepared = false;               // false: left to the file's turn (its path raises an error)
  std::optional<TFileEntry> FEntry;     // empty: the path is refused
  TEntryKind FKind = TEntryKind::None;  // what the name holds, where NeedsKind(*FEntry)
  bool FInStore = false;                // what IsCurrent answered, where FKind is Regular
};

// The lookup of one file from what was found of it, or at its turn where nothing was.
class TPrefetchedLookup : public IFileLookup {
public:
  TPrefetchedLookup(IFileLookup& atTurn, TRevisionStores& stores) : FAtTurn(atTurn), FStores(stores) {}
  // Answers from `file` (null: at the turn), and from what its store said where `inStore` is given.
  void Take(const TPrefetchedFile* file, std::optional<bool> inStore) {
    FFile = file && file->FPrepared ? file : nullptr;
    FInStore = inStore;
  }
  const TFileEntry* EntryOf(const TListedTarget& target) override;
  TFileState StateOf(const TFileEntry& entry) override;

private:
  IFileLookup& FAtTurn;
  TRevisionStores& FStores;
  const TPrefetchedFile* FFile = nullptr;
  std::optional<bool> FInStore;
};

// One run of file targets, prefetched.
class TFileStatePrefetch {
public:
  // A run shorter than this is looked at faster at its turns than threads start.
  static constexpr std::size_t KRunAtLeast = 1024;

  // Starts looking at the file targets pending[from, to) on threads of their own; a chunk no
  // thread has taken when its turn comes is done then, on the caller's thread. `filesTried`
  // is how many files the crawl has fetched or failed so far. The targets must stay in
  // place, unchanged, until this has ended. Never fails but for memory.
  TFileStatePrefetch(const std::string& sourceRoot, const std::vector<TListedTarget>& pending, std::size_t from,
                     std::size_t to, TFolderEntries& folders, TRevisionStores& stores, std::uint64_t filesTried);
  // Stops the threads after the chunks they are on, and waits for them.
  ~TFileStatePrefetch();
  TFileStatePrefetch(const TFileStatePrefetch&) = delete;
  TFileStatePrefetch& operator=(const TFileStatePrefetch&) = delete;

  bool Covers(std::size_t position) const { return position >= FFrom && position < FTo; }
  // Sets `lookup` to what was found of pending[position], a covered one, asked for from the
  // top down, with `filesTried` counted as for the constructor: nothing when its chunk was
  // given up for want of memory. Never fails but for memory.
  void LookUp(std::size_t position, std::uint64_t filesTried, TPrefetchedLookup& lookup);

private:
  static constexpr std::size_t KChunkFiles = 128;
  static constexpr std::size_t KThreadsAtMost = 7;
  enum TChunkState : int { Waiting, Done, GivenUp };

  struct TChunk {
    std::vector<TPrefetchedFile> FFiles;  // FFiles[i] for pending[ChunkFrom(k) + i]
    std::atomic<int> FState = Waiting;
  };

  std::size_t ChunkFrom(std::size_t k) const;
  std::size_t ChunkTo(std::size_t k) const { return FTo - k * KChunkFiles; }
  // Fills chunk k and marks it done (or given up). Never fails.
  void Prefetch(std::size_t k);
  void Fill(std::size_t k);
  // A thread's part: chunks taken in turn until none is left, kept until this ends.
  void Work();

  const std::string& FSourceRoot;
  const std::vector<TListedTarget>& FPending;
  TFolderEntries& FFolders;
  TRevisionStores& FStores;
  std::size_t FFrom;
  std::size_t FTo;
  std::uint64_t FFilesTried;
  std::size_t FChunkCount;
  std::unique_ptr<TChunk[]> FChunks;        // chunk 0 at the top of the stack
  std::atomic<std::size_t> FNextChunk = 0;  // the first chunk no one has taken
  std::latch FEnded{1};                     // counted down when this ends
  std::vector<std::thread> FThreads;
};

// The prefetch of the stack's long runs of file targets, for a crawl with one worker, which
// alone changes the stack: a run is prefetched when it comes to the top, and dropped once the
// top leaves it.
class TFileRunPrefetch {
public:
  TFileRunPrefetch(const std::string& sourceRoot, const std::vector<TListedTarget>& pending, TFolderEntries& folders,
                   TRevisionStores& stores, IFileLookup& atTurn)
      : FSourceRoot(sourceRoot), FPending(pending), FFolders(folders), FStores(stores), FLookup(atTurn, stores) {}
  // The lookup for the target at the top of the stack, about to be taken, with `filesTried`
  // the files fetched or failed so far; valid until the next call. Never fails but for memory.
  IFileLookup& LookupForTop(std::uint64_t filesTried);

private:
  const std::string& FSourceRoot;
  const std::vector<TListedTarget>& FPending;
  TFolderEntries& FFolders;
  TRevisionStores& FStores;
  std::optional<TFileStatePrefetch> FRun;
  // Where a run of files too short to prefetch begins, so its files do not look for their run again.
  std::optional<std::size_t> FShortRunFrom;
  TPrefetchedLookup FLookup;
};
