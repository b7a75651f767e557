// A target's request made again when it fails in a way that may pass (--retries), and the
// pause between the requests of one connection (--wait).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "crawl/crawl_context.h"
#include "crawl/retry_rules.h"
#include "http/connection.h"
#include "platform/crawl_error.h"
#include "platform/log_sink.h"

// Waits `duration`, ending early with ECrawlAborted once the abort signal is raised or a stop
// is asked, so STOP ends a wait at once.
void WaitOrGiveUp(const TCrawlSession& session, std::chrono::milliseconds duration);

// The pause of one worker between its requests: none before its first.
class TRequestPace {
public:
  // Waits the crawl's FWait unless this is the worker's first request. Raises ECrawlAborted
  // as WaitOrGiveUp does.
  void BeforeRequest(const TCrawlSession& session) {
    if (FRequested && session.FContext.FWait.count() > 0) WaitOrGiveUp(session, session.FContext.FWait);
    FRequested = true;
  }

private:
  bool FRequested = false;
};

// The tries of one request target.
class TRequestTries {
public:
  // `target` must outlive this.
  TRequestTries(const TCrawlSession& session, TRequestPace& pace, ILogSink& log, const std::string& target)
      : FSession(session), FPace(pace), FLog(log), FTarget(target) {}

  // Runs `exchange` (one request and its answer, on a connection it borrows) after the
  // worker's pause. When it fails in a way worth another try and FRetries allow one more,
  // logs "~~ target - message; trying again in 2 s (2 of 3)", waits (the server's
  // Retry-After, else a wait that doubles at each try) and runs it again. Raises the last
  // failure once no try is left, or ECrawlAborted when a stop or the abort ends a wait.
  template <typename TExchange>
  auto Run(TExchange exchange) -> decltype(exchange()) {
    for (int retry = 0;; ++retry) {
      FPace.BeforeRequest(FSession);
      try {
        return exchange();
      } catch (const ECrawlError& e) {
        if (retry >= FSession.FContext.FRetries || !IsWorthAnotherTry(e.Message())) throw;
        WaitToTryAgain(e, retry + 1);
      }
    }
  }

  // Reads, from the head of a failed answer whose connection is still open, when the server
  // asks to be tried again (Retry-After), where a try is left for that answer; to be called
  // before the connection is given back. Never fails.
  void ReadRetryAfter(TConnection& connection, const ECrawlError& e) noexcept;

private:
  void WaitToTryAgain(const ECrawlError& e, int retry);

  const TCrawlSession& FSession;
  TRequestPace& FPace;
  ILogSink& FLog;
  const std::string& FTarget;
  std::optional<std::chrono::seconds> FRetryAfter;
};
