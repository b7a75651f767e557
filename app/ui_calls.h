// Calls handed from any thread to the thread of this object (the window's), in the order
// handed in. What is to be done travels under this object's own lock; the event posted to
// Qt only wakes that thread and carries nothing of ours, so every byte that crosses threads
// is ordered by a lock the thread sanitizer sees.
#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

class TUiCalls : public QObject {
  Q_OBJECT

public:
  // Runs `call` on this object's thread at its next turn of the event loop. Any thread.
  void Post(std::function<void()> call);
  // Runs `call` on this object's thread and returns once it has run: at once when the
  // caller is that thread. Hangs while that thread serves neither its event loop nor
  // RunPending. Any thread.
  void Run(const std::function<void()>& call);
  // Runs every call handed in so far, in order. This object's thread only.
  Q_INVOKABLE void RunPending();

private:
  struct TCall {
    std::function<void()> FCall;
    bool* FDone = nullptr;  // set under FLock once the call has run, for a waiting caller
  };

  void Enqueue(TCall call);

  std::mutex FLock;  // guards the three below
  std::condition_variable FRan;
  std::deque<TCall> FCalls;
  bool FWoken = false;
};
