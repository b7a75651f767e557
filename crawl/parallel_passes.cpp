#include "crawl/parallel_passes.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// What the threads of one crawl share; every field but the window is guarded by FLock.
struct TSharedPasses {
  TSharedPasses(TCrawlSession& session, const TRunPass& runPass)
      : FSession(session), FRunPass(runPass), FConnections(session.FContext.FAbort) {}

  TCrawlSession& FSession;
  const TRunPass& FRunPass;
  TConnectionPool FConnections;      // guarded by its own lock
  std::mutex FLock;
  std::condition_variable FChanged;  // a pass ended: targets may be pending, or all done
  int FInProgress = 0;
  std::exception_ptr FFailure;       // the first failure of a pass
  std::mutex FWindowLock;            // one thread at a time talks to the window
};

// The log of one thread: lines go to the window at once, each whole; a response head is
// collected and shown whole once it has been read, so heads of two passes never mix.
class TThreadLogSink : public ILogSink {
public:
  explicit TThreadLogSink(TSharedPasses& shared) : FShared(shared) {}

  void Log(const std::string& text) override { LogLines({text}); }
  // The lines, with no line of another thread between them.
  void LogLines(const std::vector<std::string>& lines) {
    std::lock_guard lock(FShared.FWindowLock);
    for (const auto& line : lines) FShared.FSession.FWindow.AppendLog(line);
  }
  void ClearConsole() override {
    FHead.clear();
    FHeadStarted = true;
  }
  void AppendConsole(const std::string& line) override { FHead.push_back(line); }

  // Shows the head collected since the last one, if any.
  void ShowHead() {
    if (!FHeadStarted) return;
    FHeadStarted = false;
    std::lock_guard lock(FShared.FWindowLock);
    FShared.FSession.FWindow.ClearConsole();
    for (const auto& line : FHead) FShared.FSession.FWindow.AppendConsole(line);
  }

private:
  TSharedPasses& FShared;
  std::vector<std::string> FHead;
  bool FHeadStarted = false;
};

bool MayTakeMore(const TSharedPasses& shared) {
  return !shared.FFailure && shared.FSession.FState.load() < csStopRequested;
}

// Waits for a target to take; false when the thread has nothing more to do.
bool TakeTarget(TSharedPasses& shared, std::unique_lock<std::mutex>& lock, TListedTarget& target) {
  auto& pending = shared.FSession.FContext.FPending;
  shared.FChanged.wait(lock, [&] { return !MayTakeMore(shared) || !pending.empty() || shared.FInProgress == 0; });
  if (!MayTakeMore(shared) || pending.empty()) return false;
  target = std::move(pending.back());
  pending.pop_back();
  ++shared.FInProgress;
  return true;
}

// Runs one pass outside the lock, taken again to hand over what it found and how it ended;
// its failure is kept when it is the first. The lock is held on return.
void RunOnePass(TSharedPasses& shared, TPassPlace& place, TThreadLogSink& log, const TListedTarget& target,
                std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  std::exception_ptr failure;
  try {
    shared.FRunPass(place, target);
  } catch (...) {
    failure = std::current_exception();
  }
  try {
    // A head cut short by a failure is shown as far as it came.
    log.ShowHead();
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  lock.lock();
  if (failure && !shared.FFailure) shared.FFailure = failure;
  auto& pending = shared.FSession.FContext.FPending;
  // Pushed in page order, as one connection would, so the first of them is taken last.
  for (auto& found : place.FFound) pending.push_back(std::move(found));
  place.FFound.clear();
  --shared.FInProgress;
  shared.FChanged.notify_all();
}

void RunThread(TSharedPasses& shared) {
  TThreadLogSink log(shared);
  std::vector<TListedTarget> found;
  TPassPlace place{shared.FConnections, log, found, [&log] { log.ShowHead(); },
                   [&log](const std::vector<std::string>& lines) { log.LogLines(lines); }};
  TListedTarget target;
  std::unique_lock lock(shared.FLock);
  while (TakeTarget(shared, lock, target))
    RunOnePass(shared, place, log, target, lock);
  // A thread that ends may be the one the others wait for.
  shared.FChanged.notify_all();
}

// An extra thread: what escapes it (memory running out) ends the crawl like a failure.
void RunExtraThread(TSharedPasses& shared) {
  try {
    RunThread(shared);
  } catch (...) {
    std::lock_guard lock(shared.FLock);
    if (!shared.FFailure) shared.FFailure = std::current_exception();
    shared.FChanged.notify_all();
  }
}

// Joins the extra threads whichever way the crawl thread leaves.
class TThreadJoiner {
public:
  ~TThreadJoiner() {
    for (auto& thread : FThreads) thread.join();
  }
  void Start(TSharedPasses& shared) { FThreads.emplace_back(RunExtraThread, std::ref(shared)); }

private:
  std::vector<std::thread> FThreads;
};

}  // namespace

void RunParallelPasses(TCrawlSession& session, int connections, const TRunPass& runPass) {
  TSharedPasses shared(session, runPass);
  {
    TThreadJoiner joiner;
    try {
      for (int i = 1; i < connections; ++i) joiner.Start(shared);
    } catch (const std::system_error&) {
      // Fewer threads than asked: the crawl is the same, only slower.
    }
    RunThread(shared);
  }
  if (shared.FFailure) std::rethrow_exception(shared.FFailure);
}
