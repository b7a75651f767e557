#include "http/connection.h"

#include "http/messages.h"
#include "http/proxy_tunnel.h"
#include "platform/crawl_error.h"

// True when the kept connection is idle and so can take the next request: the peer has not
// closed it meanwhile, nor sent anything unasked, which would be read as the next answer.
bool TConnection::StillFit() { return FStream && FServed > 0 && FStream->IsIdle(); }

bool TConnection::Open(const TServer& server) {
  if (StillFit()) return true;
  Close();
  FHostHeader = server.FHostHeader;
  FKeepAlive = server.FKeepAlive;
  FCompressed = server.FCompressed;
  // Through a tunnel the requests are the server's own, as on a direct connection.
  FProxy = server.FTls ? std::nullopt : server.FProxy;
  ConnectTo(server.FAddresses);
  if (server.FTls && server.FProxy) OpenTunnelTo(*server.FProxy);
  if (server.FTls) StartTls(*server.FTls, server.FHost);
  return false;
}

void TConnection::OpenTunnelTo(const TProxyRoute& route) {
  BeginResponse();
  OpenTunnel(route, {[this](std::string_view bytes) { Send(bytes); },
                     [this](char* data, int len) { return Receive(data, len); }});
}

void TConnection::ConnectTo(const std::vector<ws::TSocketAddress>& addresses) {
  Close();
  FSocket.emplace(TSocketStream::Connect(addresses, FAbort), FAbort, FReadAhead);
  FStream = &*FSocket;
}

void TConnection::StartTls(const TTlsConfig& config, const std::string& host) {
  FTls.emplace(config, *FSocket, host);
  FStream = &*FTls;
}

void TConnection::Attach(ws::TSocket socket) {
  Close();
  FHostHeader.reset();
  FKeepAlive = false;
  FCompressed = false;
  FProxy.reset();
  FSocket.emplace(socket, FAbort, FReadAhead);
  FStream = &*FSocket;
}

void TConnection::Release() noexcept {
  if (!FStream) return;
  // Pipelining is never used, so a byte beyond the response's end is one the peer should
  // not have sent: such a connection is not trusted with another request.
  const bool fit = FKeepAlive && FResponse.MayKeepConnection() && FHeadBodyTaken == FHeadBody.size() &&
                   !FStream->HasBuffered();
  if (!fit) return Close();
  ++FServed;
}

void TConnection::Close() noexcept {
  FServed = 0;
  FStream = nullptr;
  FTls.reset();
  FSocket.reset();
}

void TConnection::Send(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = FStream->Send(bytes.data() + sent, static_cast<int>(bytes.size() - sent));
    if (n <= 0) {
      const int error = ws::LastError();
      FPeerGone = error == ws::WSAECONNRESET || error == ws::WSAECONNABORTED;
      SocketFail(KMsgSend);
    }
    sent += static_cast<std::size_t>(n);
  }
}

int TConnection::Receive(char* data, int len) {
  const int n = FStream->Receive(data, len, FPace);
  if (!FResponse.Started()) {
    const int error = n < 0 ? ws::LastError() : 0;
    FPeerGone = n == 0 || error == ws::WSAECONNRESET || error == ws::WSAECONNABORTED;
  }
  if (n >= 0) return n;
  if (FStream->TooSlow()) Fail(TooSlowMessage(ws::NetLimits()));
  SocketFail(KMsgReceive);
}
