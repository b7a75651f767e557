// A one-shot "give up now" signal that a blocked socket call can wait on.
// It is raised from another thread (the window's second STOP, the second Ctrl-C)
// without touching any socket, so it can never hit a descriptor that was reused.
#pragma once

#include <atomic>

class TAbortSignal {
public:
  // Creates the eventfd behind the signal; throws std::system_error when none can be had.
  TAbortSignal();
  ~TAbortSignal();
  TAbortSignal(const TAbortSignal&) = delete;
  TAbortSignal& operator=(const TAbortSignal&) = delete;

  // Raises the signal: every wait on Fd() wakes up. Async-signal-safe; never fails.
  void Raise() noexcept;
  // Lowers the signal again, for the next crawl. Never fails.
  void Reset() noexcept;
  // True once Raise() has been called and Reset() has not.
  bool IsRaised() const noexcept { return FRaised.load(); }
  // A descriptor that polls readable while the signal is raised.
  int Fd() const noexcept { return FFd; }

private:
  int FFd;
  std::atomic<bool> FRaised{false};
};
