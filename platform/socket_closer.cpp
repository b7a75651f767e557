#include "platform/socket_closer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread_start.h"

namespace {

// Sockets waiting at most: each holds a descriptor, and a crawl must not run out of them.
constexpr std::size_t KMaxWaiting = 64;

class TSocketCloser {
public:
  // True when the closing thread took `s`; false when the caller must close it.
  bool Take(ws::TSocket s) {
    std::lock_guard lock(FLock);
    if (FWaiting.size() >= KMaxWaiting || !Start()) return false;
    FWaiting.push_back(s);
    ++FHanded;
    // The thread waits only once it found nothing to close.
    if (FWaiting.size() == 1) FChanged.notify_all();
    return true;
  }

  void Finish() {
    std::unique_lock lock(FLock);
    const std::uint64_t handed = FHanded;
    FChanged.wait(lock, [&] { return FClosed >= handed; });
    if (FRunning) {
      // Another crawl may hand over more meanwhile: the thread closes them before it ends,
      // and a later one starts the next thread.
      const std::uint64_t generation = FGeneration;
      FEnding = true;
      FChanged.notify_all();
      FChanged.wait(lock, [&] { return !FRunning || FGeneration != generation; });
    }
    // A thread that is no longer running touches nothing of ours any more.
    if (!FRunning && FThread.joinable()) FThread.join();
  }

private:
  bool Start() {
    if (FRunning) return true;
    if (FThread.joinable()) FThread.join();
    if (!StartThread(FThread, [this] { Loop(); })) return false;
    FRunning = true;
    ++FGeneration;
    return true;
  }

  void Loop() {
    std::vector<ws::TSocket> closing;
    std::unique_lock lock(FLock);
    for (;;) {
      FChanged.wait(lock, [&] { return !FWaiting.empty() || FEnding; });
      if (FWaiting.empty()) break;
      closing.swap(FWaiting);
      lock.unlock();
      for (const ws::TSocket s : closing) ws::CloseSocket(s);
      lock.lock();
      FClosed += closing.size();
      closing.clear();
      FChanged.notify_all();
    }
    FEnding = false;
    FRunning = false;
    FChanged.notify_all();
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<ws::TSocket> FWaiting;
  std::uint64_t FHanded = 0;      // sockets taken so far
  std::uint64_t FClosed = 0;      // of those, closed so far
  std::thread FThread;            // the closing thread, or one that has ended
  bool FRunning = false;          // FThread closes what is handed over
  bool FEnding = false;           // FThread is to end once nothing is left to close
  std::uint64_t FGeneration = 0;  // closing threads started so far
};

TSocketCloser& Closer() {
  // Never destroyed: a socket may be handed over while the process exits.
  static TSocketCloser* const closer = new TSocketCloser;
  return *closer;
}

}  // namespace

void CloseSocketSoon(ws::TSocket s) {
  if (!Closer().Take(s)) ws::CloseSocket(s);
}

void FinishClosingSockets() { Closer().Finish(); }
