// The crawl state held with the GO/STOP button, and the counts shown while a crawl runs.
#pragma once

#include <atomic>
#include <cstdint>

enum TCrawlState : int { csIdle = 0, csRunning = 1, csStopRequested = 2 };

// Progress counters: written by the worker, read by the front end whenever it likes.
struct TCrawlProgress {
  std::atomic<std::uint64_t> FPagesListed{0};
  std::atomic<std::uint64_t> FFilesFetched{0};
  std::atomic<std::uint64_t> FFilesCurrent{0};
  std::atomic<std::uint64_t> FBytesWritten{0};

  void Reset() {
    FPagesListed = 0;
    FFilesFetched = 0;
    FFilesCurrent = 0;
    FBytesWritten = 0;
  }
};
