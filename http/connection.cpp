#include "http/connection.h"

#include <sys/socket.h>

#include "http/crawl_error.h"
#include "http/messages.h"
#include "platform/winsock.h"

void OpenConnection(TCrawlContext& context, const sockaddr_in& server) {
  context.FReceived.Reset();
  context.FUnsent.clear();
  context.FSocket = ws::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (context.FSocket == ws::INVALID_SOCKET) SocketFail(KMsgSocket);
  if (ws::Connect(context.FSocket, server, context.FAbort) == ws::SOCKET_ERROR)
    SocketFail(KMsgConnect);
}

void CloseConnection(TCrawlContext& context) noexcept {
  context.FReceived.Reset();
  context.FUnsent.clear();
  if (context.FSocket == ws::INVALID_SOCKET) return;
  ws::CloseSocket(context.FSocket);
  context.FSocket = ws::INVALID_SOCKET;
}

void SendLine(TCrawlContext& context, const std::string& text, bool more) {
  std::string& bytes = context.FUnsent;
  bytes += text;
  bytes += "\r\n";
  // Held back, as the kernel would hold them for a send with MSG_MORE, and sent with the
  // next line: a request costs one system call.
  if (more) return;
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = ws::Send(context.FSocket, bytes.data() + sent,
                           static_cast<int>(bytes.size() - sent), context.FAbort);
    if (n <= 0) {
      bytes.clear();
      SocketFail(KMsgSend);
    }
    sent += static_cast<std::size_t>(n);
  }
  bytes.clear();
}
