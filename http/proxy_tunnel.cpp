#include "http/proxy_tunnel.h"

#include "http/messages.h"
#include "http/response_head.h"
#include "http/response_reader.h"
#include "platform/crawl_error.h"

std::string TunnelRequestOf(const TProxyRoute& route) {
  std::string bytes = "CONNECT " + route.FTunnelTarget + " HTTP/1.1\r\nHost: " + route.FTunnelTarget + "\r\n";
  if (route.FAuthorization) bytes += "Proxy-Authorization: " + *route.FAuthorization + "\r\n";
  return bytes + "\r\n";
}

void OpenTunnel(const TProxyRoute& route, const TTunnelTransport& transport) {
  transport.FSend(TunnelRequestOf(route));
  TResponseReader reader;
  reader.Reset();
  std::string after;  // what came after the head
  // A head line's worth at a time: the answer's head is short, and nothing follows a 2xx one.
  char chunk[80];
  bool closed = false;
  while (!reader.HeadEnded() && !closed) {
    const int n = transport.FReceive(chunk, sizeof chunk);
    closed = n == 0;
    if (n > 0) reader.Feed(std::string_view(chunk, static_cast<std::size_t>(n)), after);
  }
  std::string status = reader.NextHeadLine().value_or(std::string());
  if (status.empty()) status = reader.TakePartialLine();
  const auto code = StatusCodeOf(status);
  if (!code || *code / 100 != 2) Fail(KMsgTunnelRefused + (status.empty() ? std::string(KMsgNoAnswer) : status));
  if (!reader.HeadEnded()) Fail(KMsgTunnelRefused + std::string(KMsgTruncated));
  if (!after.empty()) Fail(KMsgTunnelRefused + status);
}
