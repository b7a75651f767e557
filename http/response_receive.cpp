#include "http/response_receive.h"

#include <algorithm>
#include <string>

#include "platform/crawl_error.h"
#include "http/messages.h"
#include "platform/winsock.h"

void BeginResponse(TConnection& connection) {
  connection.FBodyLeft.reset();
  connection.FPace.Reset();
}

void BeginBody(TConnection& connection, std::optional<std::uint64_t> length) {
  if (!length) return;
  std::string& buffer = connection.FBuffer;
  if (buffer.size() > *length) buffer.resize(static_cast<std::size_t>(*length));
  connection.FBodyLeft = *length - buffer.size();
}

std::string TooSlowMessage(const ws::TNetLimits& limits) {
  const int ms = limits.FLowSpeedMs;
  const std::string time = ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
  return KMsgTooSlow + std::to_string(limits.FLowSpeedBytes) + " bytes in " + time;
}

int ReceiveResponse(TConnection& connection, char* data, int len) {
  using TClock = TTransferPace::TClock;
  if (connection.FBodyLeft == std::uint64_t{0}) return 0;
  const ws::TNetLimits limits = ws::NetLimits();
  const int waitMs = connection.FPace.WaitLimitMs(TClock::now(), limits);
  const int n = Receive(connection, data, len, waitMs);
  const auto now = TClock::now();
  if (n < 0) {
    // A wait cut short by the low-speed rule reads as a timeout: tell the two apart.
    if (ws::LastError() == ws::WSAETIMEDOUT && connection.FPace.Expired(now, limits)) Fail(TooSlowMessage(limits));
    SocketFail(KMsgReceive);
  }
  if (n == 0) {
    if (connection.FBodyLeft) Fail(KMsgTruncated);
    return 0;
  }
  if (!connection.FPace.Count(static_cast<std::uint64_t>(n), now, limits)) Fail(TooSlowMessage(limits));
  if (!connection.FBodyLeft) return n;
  // Bytes beyond the body's length are not the body's: they are dropped.
  const auto kept = std::min<std::uint64_t>(static_cast<std::uint64_t>(n), *connection.FBodyLeft);
  *connection.FBodyLeft -= kept;
  return static_cast<int>(kept);
}
