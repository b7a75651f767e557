// What the crawl does with a file target: where it goes, which revision it is, and the
// download of its body.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "http/connection.h"

// Bytes per receive while downloading.
inline constexpr int KBodyChunk = 512;

struct TFileEntry {
  std::string FLocalFile;  // mirror root + decoded path
  std::string FRevision;   // raw bytes from the query
};

// The local file and revision of a file target; empty when the target is refused (it would
// leave the mirror root or hit the store). Raises the number-conversion failure of a bad
// percent escape.
std::optional<TFileEntry> PrepareFileEntry(const std::string& mirrorRoot, const std::string& target);

// The folders a crawl has made and swept of stale temporary files so far.
using TPreparedFolders = std::set<std::string>;

// Writes the rest of the response (FBuffer first, then receives of at most 512 bytes) into a
// temporary file beside the local file and renames it over the local file once the peer has
// closed; on any failure the old file stays whole. The first download into a folder in a
// crawl (one not yet in `folders`) also removes the temporary files a killed crawl left
// there; every byte written is added to `bytesWritten`. Raises "erreur de
// lecture" with the code, "transfert incomplet" when fewer bytes than the head's
// Content-Length came, or a file error. FBuffer is empty afterwards in every case.
void DownloadFile(TConnection& connection, const std::string& localFile, TPreparedFolders& folders,
                  std::atomic<std::uint64_t>& bytesWritten);
