#include "http/connection_pool.h"

#include <algorithm>

TConnection& TConnectionPool::Borrow() {
  std::lock_guard lock(FLock);
  // The connection used last is the one the server is least likely to have timed out.
  const auto kept = std::find_if(FIdle.rbegin(), FIdle.rend(),
                                 [](const TConnection* c) { return c->IsOpen(); });
  if (kept != FIdle.rend()) {
    TConnection& connection = **kept;
    FIdle.erase(std::next(kept).base());
    return connection;
  }
  if (!FIdle.empty()) {
    TConnection& connection = *FIdle.back();
    FIdle.pop_back();
    return connection;
  }
  // Room for it among the idle ones first, so that giving it back cannot fail.
  FIdle.reserve(FAll.size() + 1);
  FAll.push_back(std::make_unique<TConnection>(FAbort));
  return *FAll.back();
}

void TConnectionPool::GiveBack(TConnection& connection) noexcept {
  std::lock_guard lock(FLock);
  FIdle.push_back(&connection);
}
