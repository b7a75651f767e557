#include "http/connection.h"

#include <sys/socket.h>

#include "platform/crawl_error.h"
#include "http/messages.h"
#include "platform/socket_closer.h"
#include "platform/winsock.h"

TConnection::~TConnection() { CloseConnection(*this); }

namespace {

// True when the kept connection is idle and so can take the next request: the peer has not
// closed it meanwhile, nor sent anything unasked, which would be read as the next answer.
// Bytes waiting under TLS may be the protocol's own (a session ticket): the session reads
// them to tell, and a close alert or data there means the connection is not idle either.
bool StillFit(const TConnection& connection) {
  if (connection.FSocket == ws::INVALID_SOCKET || connection.FServed == 0) return false;
  const ws::TPeek peek = ws::PeekNow(connection.FSocket);
  if (peek == ws::TPeek::Nothing) return true;
  return peek == ws::TPeek::Bytes && connection.FTls && connection.FTls->IsIdle();
}

}  // namespace

bool OpenConnection(TConnection& connection, const TServer& server) {
  if (StillFit(connection)) return true;
  CloseConnection(connection);
  connection.FHostHeader = server.FHostHeader;
  connection.FKeepAlive = server.FKeepAlive;
  connection.FCompressed = server.FCompressed;
  for (const ws::TSocketAddress& address : server.FAddresses) {
    connection.FSocket = ws::Socket(address.Family(), SOCK_STREAM, IPPROTO_TCP);
    if (connection.FSocket == ws::INVALID_SOCKET) SocketFail(KMsgSocket);
    if (ws::Connect(connection.FSocket, address, connection.FAbort) == 0) break;
    const int error = ws::LastError();
    ws::CloseSocket(connection.FSocket);
    connection.FSocket = ws::INVALID_SOCKET;
    ws::SetLastError(error);
    if (error == ws::WSAEINTR) break;
  }
  if (connection.FSocket == ws::INVALID_SOCKET) SocketFail(KMsgConnect);
  if (server.FTls)
    connection.FTls = std::make_unique<TTlsSession>(*server.FTls, connection.FSocket, server.FHost, connection.FAbort);
  return false;
}

void ReleaseConnection(TConnection& connection) noexcept {
  if (connection.FSocket == ws::INVALID_SOCKET) return;
  // Pipelining is never used, so a byte beyond the response's end is one the peer should
  // not have sent: such a connection is not trusted with another request.
  const bool fit = connection.FKeepAlive && connection.FResponse.MayKeepConnection() && connection.FBuffer.empty() &&
                   connection.FReceived.Drained() && !(connection.FTls && connection.FTls->HasPendingData());
  if (!fit) return CloseConnection(connection);
  ++connection.FServed;
}

int Receive(TConnection& connection, char* data, int len, int waitMs) {
  if (connection.FTls) return connection.FTls->Recv(data, len, connection.FPace);
  return ws::Recv(connection.FSocket, data, len, connection.FAbort, connection.FReceived, waitMs);
}

void CloseConnection(TConnection& connection) noexcept {
  connection.FReceived.Reset();
  connection.FUnsent.clear();
  connection.FServed = 0;
  connection.FTls.reset();
  if (connection.FSocket == ws::INVALID_SOCKET) return;
  // Nothing more goes over it, so the crawl need not wait for the close.
  CloseSocketSoon(connection.FSocket);
  connection.FSocket = ws::INVALID_SOCKET;
}

void SendLine(TConnection& connection, const std::string& text, bool more) {
  std::string& bytes = connection.FUnsent;
  bytes += text;
  bytes += "\r\n";
  // Held back, as the kernel would hold them for a send with MSG_MORE, and sent with the
  // next line: a request costs one system call.
  if (more) return;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const char* from = bytes.data() + sent;
    const int left = static_cast<int>(bytes.size() - sent);
    const int n = connection.FTls ? connection.FTls->Send(from, left)
                                  : ws::Send(connection.FSocket, from, left, connection.FAbort);
    if (n <= 0) {
      bytes.clear();
      const int error = ws::LastError();
      connection.FPeerGone = error == ws::WSAECONNRESET || error == ws::WSAECONNABORTED;
      SocketFail(KMsgSend);
    }
    sent += static_cast<std::size_t>(n);
  }
  bytes.clear();
}
