// The low-speed rule of one response, as a pure function of the times it is given: once the
// first byte has come, every next block of FLowSpeedBytes must come within FLowSpeedMs, so a
// server that drips cannot hold a target without end.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/winsock.h"

class TTransferPace {
public:
  using TClock = std::chrono::steady_clock;

  // Forgets the last response. Never fails.
  void Reset() { FStarted = false; }
  // Counts `bytes` received at `now`: false when the block they belong to came too slowly.
  bool Count(std::uint64_t bytes, TClock::time_point now, const ws::TNetLimits& limits);
  // True when at `now` the current block can no longer come in time.
  bool Expired(TClock::time_point now, const ws::TNetLimits& limits) const;
  // How long the next receive may wait at `now`, in ms: the receive limit, or less when the
  // current block's time runs out first.
  int WaitLimitMs(TClock::time_point now, const ws::TNetLimits& limits) const;

private:
  bool FStarted = false;
  TClock::time_point FBlockStart;
  std::uint64_t FBlockBytes = 0;
};
