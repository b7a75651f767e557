// The crawl state held with the GO/STOP button, and the counts shown while a crawl runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

enum TCrawlState : int { csIdle = 0, csRunning = 1, csStopRequested = 2 };

// How the last crawl ended: it ran to its end, a stop ended it, or a failure did.
enum TCrawlOutcome : int { coDone = 0, coStopped = 1, coFailed = 2 };

// Progress counters: written by the worker, read by the front end whenever it likes. The
// outcome and the elapsed time are set before the crawl's clean-up (its sockets closed, the
// caption "GO", the state idle).
struct TCrawlProgress {
  std::atomic<std::uint64_t> FPagesListed{0};
  std::atomic<std::uint64_t> FFilesFetched{0};
  std::atomic<std::uint64_t> FFilesCurrent{0};
  std::atomic<std::uint64_t> FBytesWritten{0};
  std::atomic<std::uint64_t> FTargetsRefused{0};
  std::atomic<std::uint64_t> FFilesFailed{0};  // files and listings given up with keep-going
  std::atomic<int> FOutcome{coDone};
  std::atomic<bool> FFinished{false};  // the outcome and the counts are final
  std::atomic<std::int64_t> FElapsedMs{0};
  // Waited for the server: from each connection's opening or request to its answer's head.
  std::atomic<std::int64_t> FNetworkWaitMs{0};
  // Written only while no worker runs: when the crawl started, and how it connects.
  std::chrono::steady_clock::time_point FStarted{};
  int FConnections = 1;
  bool FKeepAlive = false;

  void Reset(int connections, bool keepAlive) {
    FConnections = connections;
    FKeepAlive = keepAlive;
    FNetworkWaitMs = 0;
    FPagesListed = 0;
    FFilesFetched = 0;
    FFilesCurrent = 0;
    FBytesWritten = 0;
    FTargetsRefused = 0;
    FFilesFailed = 0;
    FOutcome = coDone;
    FFinished = false;
    FElapsedMs = 0;
    FStarted = std::chrono::steady_clock::now();
  }
  // Records how the crawl ended and how long it took; called by the worker.
  void Finish(TCrawlOutcome outcome) {
    FOutcome = outcome;
    FElapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStarted).count();
    FFinished = true;
  }
};

// Adds the time it lives to the crawl's wait for the server; any thread of the crawl.
class TNetworkWait {
public:
  explicit TNetworkWait(TCrawlProgress& progress) : FProgress(progress) {}
  ~TNetworkWait() {
    FProgress.FNetworkWaitMs += std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - FStarted).count();
  }
  TNetworkWait(const TNetworkWait&) = delete;
  TNetworkWait& operator=(const TNetworkWait&) = delete;

private:
  TCrawlProgress& FProgress;
  const std::chrono::steady_clock::time_point FStarted = std::chrono::steady_clock::now();
};
