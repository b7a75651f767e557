#include "http/connection.h"

#include <sys/socket.h>

#include "http/crawl_error.h"
#include "http/messages.h"
#include "platform/winsock.h"

void OpenConnection(TCrawlContext& context, const sockaddr_in& server) {
  context.FReceived.Reset();
  context.FSocket = ws::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (context.FSocket == ws::INVALID_SOCKET) SocketFail(KMsgSocket);
  if (ws::Connect(context.FSocket, server, context.FAbort) == ws::SOCKET_ERROR)
    SocketFail(KMsgConnect);
}

void CloseConnection(TCrawlContext& context) noexcept {
  context.FReceived.Reset();
  if (context.FSocket == ws::INVALID_SOCKET) return;
  ws::CloseSocket(context.FSocket);
  context.FSocket = ws::INVALID_SOCKET;
}

void SendLine(TCrawlContext& context, const std::string& text, bool more) {
  const std::string bytes = text + "\r\n";
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = ws::Send(context.FSocket, bytes.data() + sent,
                           static_cast<int>(bytes.size() - sent), context.FAbort, more);
    if (n <= 0) SocketFail(KMsgSend);
    sent += static_cast<std::size_t>(n);
  }
}
