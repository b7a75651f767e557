// The state one crawl works on. The front end owns one for its whole life; one worker at a
// time uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/abort_signal.h"
#include "platform/receive_batch.h"
#include "platform/winsock.h"

struct TCrawlContext {
  ws::TSocket FSocket = ws::INVALID_SOCKET;  // the connection of the current target
  std::string FHost;                         // split from the source text
  std::string FPath;
  TReceiveBatch FReceived;              // taken from the kernel ahead of the receives
  std::string FUnsent;                  // lines held back to go out with the next one
  std::string FBuffer;                  // received, not yet consumed bytes
  std::size_t FSearched = 0;            // leading bytes of FBuffer known to hold no delimiter
  std::vector<std::string> FPending;    // the pending stack: pushed and popped at the back
  bool FEndOfData = false;              // the peer closed and nothing is left
  std::string FLogText;                 // the log line being handed to the window
  std::optional<std::uint64_t> FContentLength;  // from the latest response head, if any
  std::string FMirrorRoot;              // without its trailing separator
  std::set<std::string> FSweptFolders;  // cleared of stale temporary files in this crawl
  std::unordered_set<std::string> FVisitedListings;  // listings read in this crawl
  TAbortSignal FAbort;                  // raised to give up the target in progress
};
