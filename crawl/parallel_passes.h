// Taking the pending targets on several connections at once.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "crawl/connection_count.h"
#include "crawl/crawl_loop.h"
#include "crawl/listing/listed_target.h"
#include "http/connection_pool.h"
#include "platform/log_sink.h"

// What one pass is given: where it borrows the connection of its request (for the exchange
// only, given back once the response has been read whole), the log it writes to, and where
// the targets its listing names go. A pass calls HeadRead() once the head of its response
// has been read, and logs lines that belong together (a line and its explanation) with
// LogLines.
struct TPassPlace {
  IConnectionLender& FConnections;
  ILogSink& FLog;
  std::vector<TListedTarget>& FFound;
  std::function<void()> FHeadRead;  // empty where the console gets the head as it is read
  std::function<void(const std::vector<std::string>&)> FLogLines;  // empty: one by one

  void HeadRead() const {
    if (FHeadRead) FHeadRead();
  }
  void LogLines(const std::vector<std::string>& lines) const {
    if (FLogLines) return FLogLines(lines);
    for (const auto& line : lines) FLog.Log(line);
  }
};

// One target's pass: a listing read (its targets put in FFound, in page order) or a file
// checked and, when changed, downloaded. Raises what ends the crawl.
using TRunPass = std::function<void(TPassPlace& place, const TListedTarget& target)>;

// Runs the passes of FContext.FPending on up to `connections` threads, which borrow their
// connections from one pool: a free thread takes the target at the back of the stack, and
// the targets a listing names are pushed in their order once its pass has ended. Ends when
// nothing is pending or in progress, when a stop is requested, or after the first failure,
// in the last two cases once the passes in progress have ended; that first failure (or
// ECrawlAborted) is then raised. Each log line is handed to the window whole; the console
// gets each response head whole, once it has been read (or its pass has ended).
void RunParallelPasses(TCrawlSession& session, int connections, const TRunPass& runPass);
