#include "http/resolve.h"

#include <arpa/inet.h>

#include <cstring>

#include "http/messages.h"
#include "platform/crawl_error.h"

namespace {

// The address of a literal the resolver need not see: a dotted IPv4 address other than
// 255.255.255.255, or an IPv6 literal.
std::optional<ws::TSocketAddress> LiteralAddress(const std::string& host, std::uint16_t port) {
  ws::TSocketAddress address;
  const std::uint32_t dotted = ws::InetAddr(host);
  if (dotted != INADDR_NONE) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = ws::Htons(port);
    in.sin_addr.s_addr = dotted;
    std::memcpy(&address.FAddress, &in, sizeof in);
    address.FLength = sizeof in;
    return address;
  }
  sockaddr_in6 in6{};
  if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) != 1) return std::nullopt;
  in6.sin6_family = AF_INET6;
  in6.sin6_port = ws::Htons(port);
  std::memcpy(&address.FAddress, &in6, sizeof in6);
  address.FLength = sizeof in6;
  return address;
}

}  // namespace

TServer ResolveServer(const TSourceAddress& source, const TTransportOptions& options, const TAbortSignal& abort) {
  TServer server;
  server.FHost = source.FHost;
  if (const auto literal = LiteralAddress(source.FHost, source.Port())) {
    server.FAddresses.push_back(*literal);
  } else {
    server.FAddresses = ws::LookupAddresses(source.FHost, source.Port(), abort);
    if (abort.IsRaised()) throw ECrawlAborted();
    if (server.FAddresses.empty()) Fail(source.FHost + KMsgUnknownHost);
  }
  if (source.FScheme == TScheme::Https) server.FTls = std::make_unique<TTlsConfig>(options.FCaFile);
  server.FKeepAlive = options.FKeepAlive;
  server.FCompressed = options.FCompressed;
  if (source.NeedsHostHeader() || options.FHostHeader || options.FKeepAlive) server.FHostHeader = source.HostHeader();
  return server;
}
