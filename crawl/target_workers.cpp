#include "crawl/target_workers.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "crawl/file_state_prefetch.h"
#include "http/connection_pool.h"

namespace {

// What the workers of a crawl with several connections share; the stack, the count and the failure are guarded by
// FLock.
struct TSharedStack {
  TSharedStack(TCrawlSession& session, const TServer& server, const THandleTarget& handle,
               IConnectionLender& connections)
      : FSession(session), FServer(server), FHandle(handle), FConnections(connections) {}

  TCrawlSession& FSession;
  const TServer& FServer;
  const THandleTarget& FHandle;
  IConnectionLender& FConnections;   // guarded by its own lock
  std::mutex FLock;
  std::condition_variable FChanged;  // a target was handled: more may be pending, or all done
  int FInProgress = 0;
  std::exception_ptr FFailure;       // the first failure of a target
  std::mutex FWindowLock;            // one worker at a time talks to the window
};

// The log of one of several workers: lines go to the window at once, each whole; a response
// head is collected and shown whole once it has been read, so heads of two targets never mix.
class TSharedWindowLog : public ITargetLog {
public:
  explicit TSharedWindowLog(TSharedStack& shared) : FShared(shared) {}

  void Log(const std::string& text) override { LogLines({text}); }
  void LogLines(const std::vector<std::string>& lines) override {
    std::lock_guard lock(FShared.FWindowLock);
    for (const auto& line : lines) FShared.FSession.FWindow.AppendLog(line);
  }
  void ClearConsole() override {
    FHead.clear();
    FHeadStarted = true;
  }
  void AppendConsole(const std::string& line) override { FHead.push_back(line); }
  // Shows the head collected since the last one, if any.
  void HeadRead() override {
    if (!FHeadStarted) return;
    FHeadStarted = false;
    std::lock_guard lock(FShared.FWindowLock);
    FShared.FSession.FWindow.ClearConsole();
    for (const auto& line : FHead) FShared.FSession.FWindow.AppendConsole(line);
  }

private:
  TSharedStack& FShared;
  std::vector<std::string> FHead;
  bool FHeadStarted = false;
};

bool MayTakeMore(const TSharedStack& shared) {
  return !shared.FFailure && shared.FSession.FState.load() < csStopRequested;
}

// The files the crawl has downloaded or failed so far: a store changes only with a download.
std::uint64_t FilesTried(const TCrawlProgress& progress) {
  return progress.FFilesFetched.load() + progress.FFilesFailed.load();
}

// One of several workers.
class TWorker {
public:
  TWorker(TSharedStack& shared, ITargetLog& log)
      : FShared(shared), FLog(log), FTarget{shared.FSession, shared.FServer, shared.FConnections, log, FFound, FPace},
        FAtTurn(shared.FSession.FContext.FSourceRoot, shared.FSession.FContext.FFolderEntries,
                shared.FSession.FContext.FStores) {}

  // Takes and handles targets until there is nothing more to do.
  void Run() {
    std::unique_lock lock(FShared.FLock);
    while (Take(lock)) Handle(lock);
    // A worker that ends may be the one the others wait for.
    FShared.FChanged.notify_all();
  }

private:
  // Waits for a target to take; false when the worker has nothing more to do.
  bool Take(std::unique_lock<std::mutex>& lock) {
    auto& pending = FShared.FSession.FContext.FPending;
    FShared.FChanged.wait(lock, [&] { return !MayTakeMore(FShared) || !pending.empty() || FShared.FInProgress == 0; });
    if (!MayTakeMore(FShared) || pending.empty()) return false;
    FCurrent = std::move(pending.back());
    pending.pop_back();
    ++FShared.FInProgress;
    return true;
  }

  // Handles the target taken outside the lock, taken again to hand over what it found and
  // how it ended; its failure is kept when it is the first. The lock is held on return.
  void Handle(std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr failure;
    try {
      FShared.FHandle(FTarget, FCurrent, FAtTurn);
    } catch (...) {
      failure = std::current_exception();
    }
    try {
      // A head cut short by a failure is shown as far as it came.
      FLog.HeadRead();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    lock.lock();
    if (failure && !FShared.FFailure) FShared.FFailure = failure;
    // Pushed in page order, as one connection would, so the first of them is taken last.
    MoveTargets(std::move(FFound), FShared.FSession.FContext.FPending);
    FFound.clear();
    --FShared.FInProgress;
    FShared.FChanged.notify_all();
  }

  TSharedStack& FShared;
  ITargetLog& FLog;
  std::vector<TListedTarget> FFound;
  TRequestPace FPace;
  const TTargetContext FTarget;
  TLookupAtTurn FAtTurn;
  TListedTarget FCurrent;
};

void RunSharingTheWindow(TSharedStack& shared) {
  TSharedWindowLog log(shared);
  TWorker(shared, log).Run();
}

// An extra worker's thread: what escapes it (memory running out) ends the crawl like a failure.
void RunExtraWorker(TSharedStack& shared) {
  try {
    RunSharingTheWindow(shared);
  } catch (...) {
    std::lock_guard lock(shared.FLock);
    if (!shared.FFailure) shared.FFailure = std::current_exception();
    shared.FChanged.notify_all();
  }
}

// Joins the extra threads whichever way the caller's worker leaves.
class TThreadJoiner {
public:
  ~TThreadJoiner() {
    for (auto& thread : FThreads) thread.join();
  }
  void Start(TSharedStack& shared) { FThreads.emplace_back(RunExtraWorker, std::ref(shared)); }

private:
  std::vector<std::thread> FThreads;
};

// Closes the crawl's own connection, kept open between targets, once the crawl is over.
struct TCloseAtTheEnd {
  TConnection& FConnection;
  ~TCloseAtTheEnd() { FConnection.Close(); }
};

// One target after the other on the crawl's own connection: a listing's targets go straight
// onto the stack, and long runs of files are prefetched.
void RunAlone(TCrawlSession& session, const TServer& server, const THandleTarget& handle) {
  TCrawlContext& c = session.FContext;
  const TCloseAtTheEnd closing{c.FConnection};
  TOneConnection connection(c.FConnection);
  TWindowLogSink log(session.FWindow);
  TRequestPace pace;
  const TTargetContext t{session, server, connection, log, c.FPending, pace};
  TLookupAtTurn atTurn(c.FSourceRoot, c.FFolderEntries, c.FStores);
  // Ended before the stack is touched by anything but this loop.
  TFileRunPrefetch prefetch(c.FSourceRoot, c.FPending, c.FFolderEntries, c.FStores, atTurn);
  while (!c.FPending.empty() && session.FState.load() < csStopRequested) {
    // The prefetch reads the stack in place: it is asked while the target is still on it.
    IFileLookup& lookup = prefetch.LookupForTop(FilesTried(session.FProgress));
    const TListedTarget target = std::move(c.FPending.back());
    c.FPending.pop_back();
    handle(t, target, lookup);
  }
}

void RunSeveral(TCrawlSession& session, const TServer& server, const THandleTarget& handle) {
  TConnectionPool pool(session.FContext.FAbort);
  TSharedStack shared(session, server, handle, pool);
  {
    TThreadJoiner joiner;
    try {
      for (int i = 1; i < session.FContext.FConnections; ++i) joiner.Start(shared);
    } catch (const std::system_error&) {
      // Fewer threads than asked: the crawl is the same, only slower.
    }
    RunSharingTheWindow(shared);
  }
  if (shared.FFailure) std::rethrow_exception(shared.FFailure);
}

}  // namespace

void RunTargetWorkers(TCrawlSession& session, const TServer& server, const THandleTarget& handle) {
  if (session.FContext.FConnections <= 1) return RunAlone(session, server, handle);
  RunSeveral(session, server, handle);
}
