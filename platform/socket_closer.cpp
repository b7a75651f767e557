#include "platform/socket_closer.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

  void Wait() {
    std::unique_lock lock(FLock);
    const std::uint64_t handed = FHanded;
    FChanged.wait(lock, [&] { return FClosed >= handed; });
  }

private:
  bool Start() {
    if (FStarted || FCannotStart) return FStarted;
    try {
      // Detached: the process may end while it waits, and it holds nothing but descriptors,
      // which the kernel closes then.
      std::thread([this] { Loop(); }).detach();
      FStarted = true;
    } catch (const std::system_error&) {
      FCannotStart = true;
    }
    return FStarted;
  }

  void Loop() {
    std::vector<ws::TSocket> closing;
    std::unique_lock lock(FLock);
    for (;;) {
      FChanged.wait(lock, [&] { return !FWaiting.empty(); });
      closing.swap(FWaiting);
      lock.unlock();
      for (const ws::TSocket s : closing) ws::CloseSocket(s);
      lock.lock();
      FClosed += closing.size();
      closing.clear();
      FChanged.notify_all();
    }
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::vector<ws::TSocket> FWaiting;
  std::uint64_t FHanded = 0;  // sockets taken so far
  std::uint64_t FClosed = 0;  // of those, closed so far
  bool FStarted = false;
  bool FCannotStart = false;
};

TSocketCloser& Closer() {
  // Never destroyed: its thread may still wait on it while the process exits.
  static TSocketCloser* const closer = new TSocketCloser;
  return *closer;
}

}  // namespace

void CloseSocketSoon(ws::TSocket s) {
  if (!Closer().Take(s)) ws::CloseSocket(s);
}

void WaitForClosedSockets() { Closer().Wait(); }
