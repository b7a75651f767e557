// Taking the pending targets off the stack: one after the other on one connection, or by a
// worker per connection.
#pragma once

#include <functional>

#include "crawl/crawl_context.h"
#include "crawl/file_visit.h"
#include "crawl/listing/listed_target.h"
#include "crawl/target_context.h"
#include "http/resolve.h"

// Handles one target: a listing read (its targets put in t.FFound, in page order) or a file
// checked through `lookup` and, when changed, downloaded. Raises what ends the crawl.
using THandleTarget = std::function<void(const TTargetContext& t, const TListedTarget& target, IFileLookup& lookup)>;

// Takes the targets of FContext.FPending from the back until none is left or a stop is
// requested. With one connection, on the caller's thread, one after the other on the crawl's
// own connection, each head shown as it is read and long runs of files prefetched
// (crawl/file_state_prefetch.h); a failure ends it at once. With FContext.FConnections > 1,
// as many workers, the first on the caller's thread, borrow their connections from one pool:
// a free worker takes the target at the back, the targets a listing names are pushed in page
// order once it has been handled, each line goes to the window whole and each response head
// once it has been read; after a stop or the first failure it ends once the targets in
// progress have ended, and raises that failure (or ECrawlAborted).
void RunTargetWorkers(TCrawlSession& session, const TServer& server, const THandleTarget& handle);
