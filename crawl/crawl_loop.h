// A crawl from its start to its end: the source read, the mirror locked, the server looked
// up, the pending stack walked, the end shown.
#pragma once

#include "crawl/crawl_context.h"

// Reads FSourceText into FHost and FPath (a bad source fails before any connection), locks
// the mirror root (failing at once when another crawl holds it), resolves the host once,
// then takes targets from FPending (starting with FPath) until it is empty or a stop is
// requested: listings not yet read in this crawl are parsed, changed files downloaded and
// recorded, with FConnections targets in flight at once when it is more than one.
// Always ends with the caption "GO", the state idle and a beep. A failure passes on as
// ECrawlError (or ECrawlAborted after an abort) once that clean-up has run.
void RunCrawl(TCrawlSession& session);
