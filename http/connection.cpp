#include "http/connection.h"

#include <sys/socket.h>

#include "platform/crawl_error.h"
#include "http/messages.h"
#include "platform/winsock.h"

void OpenConnection(TConnection& connection, const sockaddr_in& server) {
  connection.FReceived.Reset();
  connection.FUnsent.clear();
  connection.FSocket = ws::Socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (connection.FSocket == ws::INVALID_SOCKET) SocketFail(KMsgSocket);
  if (ws::Connect(connection.FSocket, server, connection.FAbort) == ws::SOCKET_ERROR)
    SocketFail(KMsgConnect);
}

void CloseConnection(TConnection& connection) noexcept {
  connection.FReceived.Reset();
  connection.FUnsent.clear();
  if (connection.FSocket == ws::INVALID_SOCKET) return;
  ws::CloseSocket(connection.FSocket);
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
    const int n = ws::Send(connection.FSocket, bytes.data() + sent,
                           static_cast<int>(bytes.size() - sent), connection.FAbort);
    if (n <= 0) {
      bytes.clear();
      SocketFail(KMsgSend);
    }
    sent += static_cast<std::size_t>(n);
  }
  bytes.clear();
}
