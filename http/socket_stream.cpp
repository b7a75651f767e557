#include "http/socket_stream.h"

#include <sys/socket.h>

#include "http/messages.h"
#include "platform/crawl_error.h"
#include "platform/socket_closer.h"

TSocketStream::~TSocketStream() {
  FReadAhead.Reset();
  // Nothing more goes over it, so the crawl need not wait for the close.
  CloseSocketSoon(FSocket);
}

ws::TSocket TSocketStream::Connect(const std::vector<ws::TSocketAddress>& addresses, const TAbortSignal& abort) {
  for (const ws::TSocketAddress& address : addresses) {
    const ws::TSocket socket = ws::Socket(address.Family(), SOCK_STREAM, IPPROTO_TCP);
    if (socket == ws::INVALID_SOCKET) SocketFail(KMsgSocket);
    if (ws::Connect(socket, address, abort) == 0) return socket;
    const int error = ws::LastError();
    ws::CloseSocket(socket);
    ws::SetLastError(error);
    if (error == ws::WSAEINTR) break;
  }
  SocketFail(KMsgConnect);
}

int TSocketStream::Send(const char* data, int len) { return ws::Send(FSocket, data, len, FAbort); }

int TSocketStream::Receive(char* data, int len, TTransferPace& pace) {
  using TClock = TTransferPace::TClock;
  FTooSlow = false;
  const ws::TNetLimits limits = ws::NetLimits();
  const bool reads = FReadsAhead || !FReadAhead.Drained();
  // A receive served from the read-ahead does not wait: only one that may needs its limit,
  // and the clock read that gives it.
  const bool ready = reads && FReadAhead.Ready(FSocket);
  const int waitMs = ready ? -1 : pace.WaitLimitMs(TClock::now(), limits);
  const int n = reads ? ws::Recv(FSocket, data, len, FAbort, FReadAhead, waitMs)
                      : ws::Recv(FSocket, data, len, FAbort, waitMs);
  // Bytes served from the read-ahead came when the receive that read them ahead did, which
  // read the clock then: thousands of small receives of one page need no clock read each.
  if (ready && n > 0 && pace.Started()) {
    pace.CountAtLastTime(static_cast<std::uint64_t>(n), limits);
    return n;
  }
  const auto now = TClock::now();
  // A wait cut short by the low-speed rule reads as a timeout: tell the two apart.
  const bool slow = n > 0 ? !pace.Count(static_cast<std::uint64_t>(n), now, limits)
                          : n < 0 && ws::LastError() == ws::WSAETIMEDOUT && pace.Expired(now, limits);
  if (!slow) return n;
  FTooSlow = true;
  ws::SetLastError(ws::WSAETIMEDOUT);
  return ws::SOCKET_ERROR;
}

int TSocketStream::ReceiveNow(char* data, int len) { return ws::Recv(FSocket, data, len, FAbort, 0); }
