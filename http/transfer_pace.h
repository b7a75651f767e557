// The low-speed rule of one response, as a pure function of the times it is given: once the
// first byte has come, every next block of FLowSpeedBytes must come within FLowSpeedMs, so a
// server that drips cannot hold a target without end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/winsock.h"

class TTransferPace {
public:
  using TClock = std::chrono::steady_clock;

  // Forgets the last response. Never fails.
  void Reset() { FStarted = false; }
  // Counts `bytes` received at `now`: false when the block they belong to came too slowly.
  bool Count(std::uint64_t bytes, TClock::time_point now, const ws::TNetLimits& limits);
  // True once a byte of this response was counted (with the rule in force).
  bool Started() const { return FStarted; }
  // Counts `bytes` that came at the time of the last count (served from what that receive
  // read ahead), which cannot break the rule the last count kept. Only once Started().
  void CountAtLastTime(std::uint64_t bytes, const ws::TNetLimits& limits);
  // True when at `now` the current block can no longer come in time.
  bool Expired(TClock::time_point now, const ws::TNetLimits& limits) const;
  // How long the next receive may wait at `now`, in ms: the receive limit, or less when the
  // current block's time runs out first.
  int WaitLimitMs(TClock::time_point now, const ws::TNetLimits& limits) const;

private:
  bool FStarted = false;
  TClock::time_point FBlockStart;
  TClock::time_point FLastCount;
  std::uint64_t FBlockBytes = 0;
};

// The text of the low-speed failure under these limits.
std::string TooSlowMessage(const ws::TNetLimits& limits);
