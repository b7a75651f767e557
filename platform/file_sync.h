// Making what was written to the mirror durable, file by file and folder by folder, so a
// sync costs only the mirror's own bytes, whatever else the machine is writing.
#pragma once

#include <functional>
#include <string>

// Makes the bytes of the regular file at `path` durable. False when it cannot be opened
// (it is gone, or no longer a file) or the sync fails.
bool SyncFileData(const std::string& path);
// Makes the names in `folder` (its renames and new entries) durable. False on failure.
bool SyncFolder(const std::string& folder);

// Called before every batch of syncs, on the thread that syncs (the tests look at the
// mirror there); none by default. Not thread-safe against a running crawl.
void SetBeforeSyncHook(std::function<void()> hook);
// Runs the hook, if any.
void RunBeforeSyncHook();
