#include "http/response_receive.h"

#include <algorithm>
#include <string>

#include "platform/crawl_error.h"
#include "http/line_reader.h"
#include "http/messages.h"
#include "platform/winsock.h"

void BeginResponse(TConnection& connection) {
  connection.FResponse.Reset(connection.FCompressed);
  connection.FHeadCut = false;
  connection.FPeerGone = false;
  connection.FPace.Reset();
}

namespace {

// One receive of at most `len` bytes, held to the low-speed rule: the count, 0 at the peer's
// close.
int ReceivePaced(TConnection& connection, char* data, int len) {
  using TClock = TTransferPace::TClock;
  const ws::TNetLimits limits = ws::NetLimits();
  // A receive served from the read-ahead does not wait: only one that may needs its limit,
  // and the clock read that gives it.
  const bool ready = !connection.FTls && connection.FReceived.Ready(connection.FSocket);
  const int waitMs = ready ? -1 : connection.FPace.WaitLimitMs(TClock::now(), limits);
  const int n = Receive(connection, data, len, waitMs);
  // Bytes served from the read-ahead came when the receive that read them ahead did, which
  // read the clock then: thousands of small receives of one page need no clock read each.
  if (ready && n > 0 && connection.FPace.Started()) {
    connection.FPace.CountAtLastTime(static_cast<std::uint64_t>(n), limits);
    return n;
  }
  const auto now = TClock::now();
  if (!connection.FResponse.Started()) {
    const int error = n < 0 ? ws::LastError() : 0;
    connection.FPeerGone = n == 0 || error == ws::WSAECONNRESET || error == ws::WSAECONNABORTED;
  }
  if (n < 0) {
    // A wait cut short by the low-speed rule reads as a timeout: tell the two apart.
    if (ws::LastError() == ws::WSAETIMEDOUT && connection.FPace.Expired(now, limits)) Fail(TooSlowMessage(limits));
    SocketFail(KMsgReceive);
  }
  // Over TLS the session counted the bytes of the records as they came from the socket.
  if (n > 0 && !connection.FTls && !connection.FPace.Count(static_cast<std::uint64_t>(n), now, limits))
    Fail(TooSlowMessage(limits));
  return n;
}

}  // namespace

std::string ReadHeadLine(TConnection& connection) {
  TResponseReader& response = connection.FResponse;
  for (;;) {
    if (auto line = response.NextHeadLine()) return std::move(*line);
    if (response.HeadEnded() || connection.FHeadCut) return {};
    char chunk[KLineChunk];
    const int n = ReceivePaced(connection, chunk, sizeof chunk);
    if (n == 0) {
      connection.FHeadCut = true;
      return response.TakePartialLine();
    }
    response.Feed(std::string_view(chunk, static_cast<std::size_t>(n)), connection.FBuffer);
  }
}

int ReceiveResponse(TConnection& connection, char* data, int len) {
  TResponseReader& response = connection.FResponse;
  // A receive may bring no byte of the body (a chunk's size line alone): 0 is only ever
  // the body's end.
  while (!response.BodyDone()) {
    const int n = ReceivePaced(connection, data, len);
    if (n == 0) {
      response.FeedEnd();
      return 0;
    }
    // A raw body is the received bytes themselves, cut at its end: they stay where they are.
    if (response.BodyIsRaw()) {
      const auto kept = response.TakeRawBody(static_cast<std::size_t>(n));
      if (kept > 0) return static_cast<int>(kept);
      continue;
    }
    // What the reader keeps of the received bytes is the body's: chunk framing is not, nor
    // are bytes beyond the body's end. Decoded bytes are never more than those received.
    connection.FBodyChunk.clear();
    response.Feed(std::string_view(data, static_cast<std::size_t>(n)), connection.FBodyChunk);
    std::copy(connection.FBodyChunk.begin(), connection.FBodyChunk.end(), data);
    if (!connection.FBodyChunk.empty()) return static_cast<int>(connection.FBodyChunk.size());
  }
  return 0;
}
