/*
 * Turns a source and its options into the TServer that a crawl's connections work from.
 * ResolveServer picks the host to look up, the proxy's when there is one and the source's
 * otherwise. AddressesOf tries that host as a literal before asking the resolver, and RouteThrough
 * records how requests pass through the proxy. Failures leave as exceptions, so a returned server
 * has at least one address.
 */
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
  // inet_pton takes no square brackets, so an IPv6 host must arrive here without them.
  if (inet_pton(AF_INET6, host.c_str(), &in6.sin6_addr) != 1) return std::nullopt;
  in6.sin6_family = AF_INET6;
  in6.sin6_port = ws::Htons(port);
  std::memcpy(&address.FAddress, &in6, sizeof in6);
  address.FLength = sizeof in6;
  return address;
}

std::vector<ws::TSocketAddress> AddressesOf(const std::string& host, std::uint16_t port, const TAbortSignal& abort) {
  if (const auto literal = LiteralAddress(host, port)) return {*literal};
  std::vector<ws::TSocketAddress> addresses = ws::LookupAddresses(host, port, abort);
  // Checked before the empty list, so that an aborted lookup is not reported as an unknown host.
  if (abort.IsRaised()) throw ECrawlAborted();
  if (addresses.empty()) Fail(host + KMsgUnknownHost);
  return addresses;
}

TProxyRoute RouteThrough(const TProxyAddress& proxy, const TSourceAddress& source) {
  TProxyRoute route;
  route.FShown = proxy.Shown();
  route.FAuthorization = proxy.Authorization();
  // The port is written even when it is the scheme's default, since a CONNECT target must name
  // one.
  route.FTunnelTarget = source.FHostText + ":" + std::to_string(source.Port());
  route.FTargetPrefix = "http://" + source.HostHeader();
  return route;
}

}  // namespace

TServer ResolveServer(const TSourceAddress& source, const TTransportOptions& options, const TAbortSignal& abort,
                      const std::optional<TProxyAddress>& proxy) {
  TServer server;
  // Stays the source's host even behind a proxy: the certificate to check is the server's.
  server.FHost = source.FHost;
  if (proxy) {
    // The proxy looks the server's name up: this machine may have no way to.
    server.FAddresses = AddressesOf(proxy->FHost, proxy->FPort, abort);
    server.FProxy = RouteThrough(*proxy, source);
  } else {
    server.FAddresses = AddressesOf(source.FHost, source.Port(), abort);
  }
  if (source.FScheme == TScheme::Https) server.FTls = std::make_unique<TTlsConfig>(options.FCaFile);
  server.FKeepAlive = options.FKeepAlive;
  server.FCompressed = options.FCompressed;
  server.FLogin = std::make_shared<TServerLogin>(options.FLogin, source.FScheme == TScheme::Https,
                                                 options.FAllowPlainPassword);
  if (source.NeedsHostHeader() || options.FHostHeader || options.FKeepAlive) server.FHostHeader = source.HostHeader();
  return server;
}
