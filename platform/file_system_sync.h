// One sync of a whole file system in place of a sync per file and folder. Each file's own
// sync writes its inode and flushes the disk's cache (on a file system without a journal,
// one file after another where their inodes share a block); one sync of the file system
// writes them all and flushes once. It also waits for every other program's writes to that
// file system, so it is taken only while the machine holds little unwritten data.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A whole sync waits for all of the machine's unwritten data: on a slow disk this much takes
// about as long as syncing a few hundred files one by one.
constexpr std::uint64_t KUnwrittenLimit = 32ull * 1024 * 1024;
// True when the machine holds at most KUnwrittenLimit bytes written but not yet on a disk;
// false when it holds more or cannot tell.
bool LittleUnwrittenData();

class TFileSystemSync {
public:
  // Opens the file system `folder` is on, for the whole syncs of the writes made from now
  // on: each reports every write-back error on it since the one before (the first: since
  // this opening). Unusable where the folder cannot be opened, is not on ext2/3/4, XFS or
  // Btrfs, or the kernel (before 5.8) does not report errors to such a sync. Never fails.
  explicit TFileSystemSync(const std::string& folder);
  ~TFileSystemSync();
  TFileSystemSync(const TFileSystemSync&) = delete;
  TFileSystemSync& operator=(const TFileSystemSync&) = delete;

  // Makes every file and folder named durable by one sync of the file system, when each is
  // on it: element i is true when file i was a regular file before the sync and the sync
  // succeeded (all false when a folder is missing or not a folder). nullopt when the files
  // are to be synced one by one instead. Never raises.
  std::optional<std::vector<bool>> Sync(const std::vector<std::string>& files,
                                        const std::vector<std::string>& folders) const;

private:
  int FFd = -1;
  dev_t FDevice = 0;
};
