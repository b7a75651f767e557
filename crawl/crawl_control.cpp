#include "crawl/crawl_control.h"

#include <algorithm>

#include "crawl/crawl_loop.h"
#include "crawl/connection_count.h"
#include "platform/crawl_error.h"
#include "platform/thread_start.h"

namespace {
constexpr const char* KMsgNoWorker = "impossible de d\xE9marrer la t\xE2" "che de fond";
}

TCrawlControl::TCrawlControl(IWindowCalls& window, std::string mirrorRoot) : FWindow(window) {
  FContext.FMirrorRoot = std::move(mirrorRoot);
}

TCrawlControl::~TCrawlControl() { WaitForWorker(); }

void TCrawlControl::SetTransportOptions(TTransportOptions options) { FContext.FTransport = std::move(options); }

void TCrawlControl::SetConnections(int connections) {
  FConnections = std::clamp(connections, 1, KMaxConnections);
}

void TCrawlControl::FormCreate() { FContext.FPending.clear(); }

bool TCrawlControl::SetMirrorRoot(std::string mirrorRoot) {
  // Only the front end's thread starts a crawl, so idle here stays idle until it returns.
  if (FState.load() != csIdle) return false;
  FContext.FMirrorRoot = std::move(mirrorRoot);
  return true;
}

bool TCrawlControl::SetProxyRequest(TProxyRequest request) {
  if (FState.load() != csIdle) return false;
  FContext.FTransport.FProxyRequest = std::move(request);
  return true;
}

bool TCrawlControl::SetTag(std::string tag) {
  if (FState.load() != csIdle) return false;
  FContext.FTag = std::move(tag);
  return true;
}

bool TCrawlControl::SetKeepGoing(bool keepGoing) {
  if (FState.load() != csIdle) return false;
  FContext.FKeepGoing = keepGoing;
  return true;
}

bool TCrawlControl::SetRetries(int retries) {
  if (FState.load() != csIdle) return false;
  FContext.FRetries = std::max(0, retries);
  return true;
}

bool TCrawlControl::SetWait(std::chrono::milliseconds wait) {
  if (FState.load() != csIdle) return false;
  FContext.FWait = std::max(std::chrono::milliseconds(0), wait);
  return true;
}

bool TCrawlControl::SetRetryWaitScale(double scale) {
  if (FState.load() != csIdle) return false;
  FContext.FRetryWaitScale = scale;
  return true;
}

bool TCrawlControl::FormCloseQuery() const { return FState.load() == csIdle; }

void TCrawlControl::WaitForWorker() {
  // The worker never waits on this thread once the state is idle, so this cannot deadlock
  // when called after the end of a crawl.
  if (FWorker.joinable()) FWorker.join();
}

void TCrawlControl::Button1Click(const std::string& sourceText) {
  int running = csRunning;
  // One compare-and-set: a worker that has just set idle must not be turned into state 2.
  if (FState.compare_exchange_strong(running, csStopRequested)) return;
  if (running == csStopRequested) {
    FContext.FAbort.Raise();
    return;
  }
  if (running == csIdle) StartCrawl(sourceText);
}

void TCrawlControl::Interrupt() {
  int running = csRunning;
  if (FState.compare_exchange_strong(running, csStopRequested)) return;
  if (running == csStopRequested) FContext.FAbort.Raise();
}

void TCrawlControl::Abort() {
  int running = csRunning;
  FState.compare_exchange_strong(running, csStopRequested);
  if (FState.load() != csIdle) FContext.FAbort.Raise();
}

void TCrawlControl::StartCrawl(const std::string& sourceText) {
  // The previous worker may still be ending its clean-up; its handle is released here.
  WaitForWorker();
  FProgress.Reset(FConnections, FKeepAlive);
  FState.store(csRunning);
  FWindow.SetButtonCaption("STOP");
  FContext.FSourceText = sourceText;
  FContext.FConnections = FConnections;
  FContext.FTransport.FKeepAlive = FKeepAlive;
  FContext.FTransport.FCompressed = FCompressed;
  FContext.FAbort.Reset();
  if (!StartThread(FWorker, [this] { CrawlThread(); })) {
    // A crawl that could not start has failed: the window's summary says so.
    FProgress.Finish(coFailed);
    FWindow.SetButtonCaption("GO");
    FState.store(csIdle);
    FWindow.ReportFailure(KMsgNoWorker, {});
  }
}

void TCrawlControl::CrawlThread() {
  TCrawlSession session{FContext, FWindow, FState, FProgress};
  try {
    RunCrawl(session);
  } catch (const ECrawlError& e) {
    FWindow.ReportFailure(e.Message(), e.Hint());
  } catch (const ECrawlAborted&) {
    // The user gave up the crawl; there is nothing to report.
  } catch (const std::exception& e) {
    FWindow.ReportFailure(e.what(), {});
  }
}
