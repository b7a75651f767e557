// Making what was written to the mirror durable: one sync of each file system the mirror's
// folders live on writes out every file, name and folder written there before it began, at
// the cost of one call instead of one per file.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TFileSystemSync {
public:
  TFileSystemSync() = default;
  // Closes the folders it holds.
  ~TFileSystemSync();
  TFileSystemSync(const TFileSystemSync&) = delete;
  TFileSystemSync& operator=(const TFileSystemSync&) = delete;

  // Takes note of a folder written to (a path with or without its trailing separator): its
  // file system is synced from now on. False when the folder cannot be opened. Not
  // thread-safe against Sync().
  bool Watch(const std::string& folder);
  // Syncs every file system noted so far; false when one of them reported a failure, so
  // what was written there may not be durable. Never raises.
  bool Sync() const;

private:
  std::vector<int> FFolders;  // one open folder per file system
};

// Makes the names in `folder` (its renames and new entries) durable. False on failure.
bool SyncFolder(const std::string& folder);

// Called before every batch of syncs, on the thread that syncs (the tests look at the
// mirror there); none by default. Not thread-safe against a running crawl.
void SetBeforeSyncHook(std::function<void()> hook);
// Runs the hook, if any.
void RunBeforeSyncHook();
