/*
 * Calls queue under one lock; RunPending takes the whole batch, runs it unlocked and wakes callers
 * blocked in Run.
 */
#include "app/ui_calls.h"

#include <QThread>
#include <utility>

void TUiCalls::Post(std::function<void()> call) { Enqueue({std::move(call), nullptr}); }

void TUiCalls::Run(const std::function<void()>& call) {
  if (QThread::currentThread() == thread()) return call();
  bool done = false;
  // Capturing locals by reference works because Run stays blocked until `done` is set.
  Enqueue({[&call] { call(); }, &done});
  std::unique_lock lock(FLock);
  FRan.wait(lock, [&] { return done; });
}

void TUiCalls::Enqueue(TCall call) {
  std::lock_guard lock(FLock);
  FCalls.push_back(std::move(call));
  // Three calls queued before a drain post one event.
  if (std::exchange(FWoken, true)) return;
  // By name, so the event Qt builds holds no object of ours.
  QMetaObject::invokeMethod(this, "RunPending", Qt::QueuedConnection);
}

void TUiCalls::RunPending() {
  std::deque<TCall> calls;
  {
    std::lock_guard lock(FLock);
    calls.swap(FCalls);
    // Reset together with the swap, so a call queued afterwards posts a new event.
    FWoken = false;
  }
  for (TCall& call : calls) {
    call.FCall();
    if (call.FDone == nullptr) continue;
    std::lock_guard lock(FLock);
    *call.FDone = true;
    FRan.notify_all();
  }
}
