// The download of a file target: its body written beside the file, and the file replaced
// only once the body is whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "mirror/body_source.h"
#include "mirror/file_entry.h"
#include "mirror/revision_store.h"

// The folders a crawl has made and swept of stale temporary files so far. Downloads on
// several connections share it: a folder's sweep ends before any other download goes in.
struct TPreparedFolders {
  std::mutex FLock;
  std::set<std::string> FFolders;

  void clear() {
    std::lock_guard lock(FLock);
    FFolders.clear();
  }
};

// Writes the body `body` gives into a temporary file beside the entry's file and renames it
// over that file once the body has ended; on any failure the old file stays whole. The first
// download into a folder in a crawl (one not yet in `folders`) also removes the temporary
// files a killed crawl left there; every byte written is added to `bytesWritten` (and taken
// off again when the download does not complete). Before the new bytes take the name, the
// store stops naming the old ones under the entry's key (ForgetRevision). Raises what the
// source raises or a file error.
void DownloadFile(IBodySource& body, const TFileEntry& file, TPreparedFolders& folders, TRevisionStores& stores,
                  std::atomic<std::uint64_t>& bytesWritten);
