// The revisions of downloaded files go into their stores only once the files are durable,
// so that after a power cut no store names a revision whose bytes were lost. A thread of its
// own syncs, while the crawl goes on, the files recorded since its last batch and their
// folders, one batch at most once per KBatchPeriod, and between batches starts the writeback
// of the files recorded since; the crawl's threads store the revisions
// a finished batch covered at their next Record() and at Finish(), one thread at a time, so
// a file's later revision is never stored before its earlier one.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "mirror/revision_store.h"
#include "platform/file_system_sync.h"

class TDurableRevisions {
public:
  // The revisions go into `stores`.
  explicit TDurableRevisions(TRevisionStores& stores) : FStores(stores) {}
  // Finish().
  ~TDurableRevisions();
  TDurableRevisions(const TDurableRevisions&) = delete;
  TDurableRevisions& operator=(const TDurableRevisions&) = delete;

  // Takes the revision of a file whose download is complete and named, to be stored once a
  // sync has covered it (and only if it is still there then); stores those that are durable
  // by now. Never fails.
  void Record(const TFileEntry& file);
  // True when exactly this revision of the local file is the latest one recorded since the
  // last Finish(), whether it still waits for its store or is stored already.
  bool Holds(const std::string& localFile, const std::string& revision);
  // Waits until every file recorded has been synced and stores their revisions; those of a
  // failed sync are not stored (the files are fetched again next time). Never fails.
  void Finish();

private:
  struct TEntry {
    TFileEntry FFile;
    bool FDurable;  // set by the batch that synced it
  };
  struct TLatest {
    std::uint64_t FEntry;  // the number of the file's latest entry
    std::string FRevision;
  };

  void SyncLoop();
  bool StartSyncer();
  // How often the syncer starts a sync while the crawl goes on: often enough that little is
  // left for the crawl's last wait, seldom enough that each sync covers many files.
  static constexpr std::chrono::milliseconds KBatchPeriod{250};

  // How often, between batches, the syncer starts the disk writing the files recorded since:
  // a batch then finds their blocks allocated and their data on the way, so one journal
  // commit covers most of it, and the crawl's last wait holds little more than one commit.
  static constexpr std::chrono::milliseconds KWritebackPeriod{10};

  void StartPendingWriteback(std::unique_lock<std::mutex>& lock);
  void SyncPending(std::unique_lock<std::mutex>& lock);
  void StoreDurable(std::unique_lock<std::mutex>& lock);

  TRevisionStores& FStores;
  std::mutex FStoring;  // taken before FLock by Record() and Finish(), never by the syncer
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<TEntry> FEntries;  // recorded, not stored yet, in order
  std::unordered_map<std::string, TLatest> FLatest;  // local file: its latest entry in this crawl
  std::uint64_t FStored = 0;    // entries taken out of FEntries so far
  std::uint64_t FRecorded = 0;  // entries recorded so far
  std::uint64_t FSynced = 0;    // entries a finished sync covered
  std::vector<std::string> FToSync;  // the local files of the entries from FSynced on
  std::size_t FKicked = 0;           // those of FToSync whose writeback has been started
  bool FSyncerIdle = false;          // the syncer waits for a file to sync
  bool FStopping = false;
  // The mirror's file system, opened at the first file recorded, before the syncer starts
  // the write-back of any, and closed by Finish(); read by the syncer only.
  std::optional<TFileSystemSync> FWholeSync;
  std::thread FSyncer;
};
