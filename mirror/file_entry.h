// What the crawl does with a file target: where it goes, which revision it is, and the
// download of its body.
#pragma once

#include <optional>
#include <string>

#include "crawl/crawl_context.h"
#include "crawl/crawl_state.h"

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

// Writes the rest of the response (FBuffer first, then receives of at most 512 bytes) into a
// temporary file beside the local file and renames it over the local file once the body has
// ended; on any failure the old file stays whole. The first download into a folder in a
// crawl also removes the temporary files a killed crawl left there. Raises what
// ReceiveResponse raises ("transfert incomplet" among them) or a file error. FBuffer is
// empty afterwards in every case.
void DownloadFile(TCrawlContext& context, const std::string& localFile, TCrawlProgress& progress);
