// The checks of a long run of file targets, worked out on a few threads before their turns
// come: each file's place in the mirror, what its folder holds under that name, and what its
// store says. The run is cut into chunks, taken from the top of the stack down, so the chunk
// the crawl needs next is the one being checked or done. A file's turn uses the checks as they
// are while no file has been downloaded since they were made; after a download, the store is
// asked again at each file's turn, so the crawl decides exactly as when every file is checked
// at its turn.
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

#include "crawl/listing/listed_target.h"
#include "mirror/file_check.h"
#include "mirror/file_entry.h"
#include "mirror/folder_entries.h"
#include "mirror/revision_store.h"

struct TCheckedAhead {
  bool FPrepared = false;               // false: left to the file's turn (its path raises an error)
  std::optional<TFileEntry> FEntry;     // empty: the path is refused
  TEntryKind FKind = TEntryKind::None;  // what the name holds, where NeedsKind(*FEntry)
  bool FInStore = false;                // what IsCurrent answered, where FKind is Regular
};

// What a file's turn takes from the checks ahead.
struct TFoundAhead {
  const TCheckedAhead* FCheck = nullptr;  // null: none, the file is checked at its turn
  std::optional<bool> FInStore;           // FCheck->FInStore while it still holds
};

class TFileChecksAhead {
public:
  // A run shorter than this is checked faster at its turns than threads start.
  static constexpr std::size_t KRunAtLeast = 1024;

  // Starts checking the file targets pending[from, to) on threads of their own; a chunk no
  // thread has taken when its turn comes is checked then, on the caller's thread.
  // `filesTried` is how many files the crawl has fetched or failed so far. The targets must
  // stay in place, unchanged, until this has ended. Never fails but for memory.
  TFileChecksAhead(const std::string& mirrorRoot, const std::vector<TListedTarget>& pending, std::size_t from,
                   std::size_t to, TFolderEntries& folders, TRevisionStores& stores, std::uint64_t filesTried);
  // Stops the threads after the chunks they are checking, and waits for them.
  ~TFileChecksAhead();
  TFileChecksAhead(const TFileChecksAhead&) = delete;
  TFileChecksAhead& operator=(const TFileChecksAhead&) = delete;

  bool Covers(std::size_t position) const { return position >= FFrom && position < FTo; }
  // What was found of pending[position], a covered one, asked for from the top down, with
  // `filesTried` counted as for the constructor. Nothing when its chunk was given up for want
  // of memory. Never fails but for memory.
  TFoundAhead At(std::size_t position, std::uint64_t filesTried);

private:
  static constexpr std::size_t KChunkFiles = 128;
  static constexpr std::size_t KThreadsAtMost = 7;
  enum TChunkState : int { Waiting, Done, GivenUp };

  struct TChunk {
    std::vector<TCheckedAhead> FChecks;  // FChecks[i] for pending[ChunkFrom(k) + i]
    std::atomic<int> FState = Waiting;
  };

  std::size_t ChunkFrom(std::size_t k) const;
  std::size_t ChunkTo(std::size_t k) const { return FTo - k * KChunkFiles; }
  // Fills chunk k and marks it done (or given up). Never fails.
  void CheckChunk(std::size_t k);
  void Fill(std::size_t k);
  // A thread's part: chunks taken in turn until none is left, kept until this ends.
  void Work();

  const std::string& FMirrorRoot;
  const std::vector<TListedTarget>& FPending;
  TFolderEntries& FFolders;
  TRevisionStores& FStores;
  std::size_t FFrom;
  std::size_t FTo;
  std::uint64_t FFilesTried;
  std::size_t FChunkCount;
  std::unique_ptr<TChunk[]> FChunks;     // chunk 0 at the top of the stack
  std::atomic<std::size_t> FNextChunk = 0;  // the first chunk no one has taken
  std::latch FEnded{1};                  // counted down when this ends
  std::vector<std::thread> FThreads;
};
