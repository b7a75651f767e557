// Making what was written to the mirror durable: the data of each file and the names in
// each folder, synced many at a time so that their waits for the disk overlap.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_system_sync.h"

// Makes the data of each file named in `files` durable (fdatasync on the file that has the
// name now) and the names in each of `folders`, many syncs at a time; a batch of
// KWholeSyncFrom files or more by one sync of `whole`'s file system (null: none) where that
// covers them all and the machine holds little unwritten data. Element i of the result is
// true when file i was synced and so was every folder. Never raises.
std::vector<bool> SyncFilesAndFolders(const std::vector<std::string>& files, const std::vector<std::string>& folders,
                                      const TFileSystemSync* whole);

// Below this many files their own syncs (a file's data and its folder), run together, cost
// little more than one whole sync, and wait for nothing of other programs'.
constexpr std::size_t KWholeSyncFrom = 8;

// Starts writing the data of each file named in `files` to the disk, one after the other,
// without waiting for it and without making anything durable. Never fails.
void StartWriteback(const std::vector<std::string>& files);

// Makes the names in `folder` (its renames and new entries) durable. False on failure.
bool SyncFolder(const std::string& folder);

// Called before every batch of syncs with the files and folders it syncs, on the thread
// that syncs (the tests look at the mirror there); none by default. Not thread-safe
// against a running crawl.
void SetBeforeSyncHook(std::function<void(const std::vector<std::string>& files,
                                          const std::vector<std::string>& folders)> hook);
// Runs the hook, if any.
void RunBeforeSyncHook(const std::vector<std::string>& files, const std::vector<std::string>& folders);
