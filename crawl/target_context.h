// What handling one target works with: the crawl, its server, and the connection, log and
// found targets of the worker that handles it.
#pragma once

#include <string>
#include <vector>

#include "crawl/crawl_context.h"
#include "crawl/listing/listed_target.h"
#include "crawl/post_log.h"
#include "crawl/request_tries.h"
#include "http/connection_pool.h"
#include "http/resolve.h"

struct TTargetContext {
  TCrawlSession& FSession;
  const TServer& FServer;
  // Where a request borrows its connection, for the exchange only: given back once the
  // response has been read whole.
  IConnectionLender& FConnections;
  ITargetLog& FLog;
  // Where the targets a listing names go, in page order.
  std::vector<TListedTarget>& FFound;
  // The worker's pause between its requests.
  TRequestPace& FPace;

  TCrawlContext& Crawl() const { return FSession.FContext; }
  TCrawlProgress& Progress() const { return FSession.FProgress; }
  // A target the crawl will not take: its "!! " line logged, counted as refused.
  void Refuse(const std::string& line) const {
    FLog.Log(line);
    ++Progress().FTargetsRefused;
  }
};
