/*
 * Times a response in blocks of FLowSpeedBytes, the first from the first bytes counted and each
 * later one from when the last filled. WaitLimitMs turns the time left into a receive's limit, and
 * Expired judges a block still short.
 */
#include "http/transfer_pace.h"

#include <algorithm>

#include "http/messages.h"

namespace {

bool Enabled(const ws::TNetLimits& limits) { return limits.FLowSpeedBytes > 0 && limits.FLowSpeedMs > 0; }

}  // namespace

bool TTransferPace::Count(std::uint64_t bytes, TClock::time_point now, const ws::TNetLimits& limits) {
  if (!Enabled(limits)) return true;
  FLastCount = now;
  if (!FStarted) {
    // The time before the first byte is the server's to think; the receive limit bounds it.
    FStarted = true;
    FBlockStart = now;
    FBlockBytes = 0;
  }
  FBlockBytes += bytes;
  // Surplus bytes are dropped, not carried over: with a limit of 1000, 900 and then 300 bytes
  // start the next block at 0.
  if (FBlockBytes >= static_cast<std::uint64_t>(limits.FLowSpeedBytes)) {
    FBlockStart = now;
    FBlockBytes = 0;
    return true;
  }
  return !Expired(now, limits);
}

void TTransferPace::CountAtLastTime(std::uint64_t bytes, const ws::TNetLimits& limits) {
  FBlockBytes += bytes;
  if (FBlockBytes < static_cast<std::uint64_t>(limits.FLowSpeedBytes)) return;
  FBlockStart = FLastCount;
  FBlockBytes = 0;
}

bool TTransferPace::Expired(TClock::time_point now, const ws::TNetLimits& limits) const {
  return Enabled(limits) && FStarted && now - FBlockStart >= std::chrono::milliseconds(limits.FLowSpeedMs);
}

int TTransferPace::WaitLimitMs(TClock::time_point now, const ws::TNetLimits& limits) const {
  if (!Enabled(limits) || !FStarted) return limits.FReceiveMs;
  // Rounded up, so that a wait with 0.4 ms left is given 1 ms and does not end before Expired can
  // be true; time already past gives 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(
      FBlockStart + std::chrono::milliseconds(limits.FLowSpeedMs) - now);
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, limits.FReceiveMs));
}

std::string TooSlowMessage(const ws::TNetLimits& limits) {
  const int ms = limits.FLowSpeedMs;
  const std::string time = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return KMsgTooSlow + std::to_string(limits.FLowSpeedBytes) + " bytes in " + time;
}
