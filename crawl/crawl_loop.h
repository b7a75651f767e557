// The worker's walk over the pending stack.
#pragma once

#include <atomic>

#include "crawl/crawl_context.h"
#include "crawl/crawl_state.h"
#include "crawl/window_calls.h"

// What one crawl works with; the front end's crawl control owns all of it.
struct TCrawlSession {
  TCrawlContext& FContext;
  IWindowCalls& FWindow;
  std::atomic<int>& FState;
  TCrawlProgress& FProgress;
};

// Reads FSourceText into FHost and FPath (a bad source fails before any connection), locks
// the mirror root (failing at once when another crawl holds it), resolves the host once,
// then takes targets from FPending (starting with FPath) until it is empty or a stop is
// requested: listings not yet read in this crawl are parsed, changed files downloaded and
// recorded.
// Always ends with the caption "GO", the state idle and a beep. A failure passes on as
// ECrawlError (or ECrawlAborted after an abort) once those end steps have run.
void RunCrawl(TCrawlSession& session);
