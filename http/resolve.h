// Turning the source's host into what every connection of a crawl connects to.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "http/proxy_address.h"
#include "http/proxy_choice.h"
#include "http/basic_auth.h"
#include "http/server_login.h"
#include "http/source_address.h"
#include "http/tls_session.h"
#include "platform/abort_signal.h"
#include "platform/winsock.h"

// How a crawl's connections reach the server through a proxy.
struct TProxyRoute {
  std::string FShown;                         // the proxy's address without its password
  std::optional<std::string> FAuthorization;  // the value of a Proxy-Authorization line
  std::string FTunnelTarget;                  // "host:port" of the server, for CONNECT (https)
  std::string FTargetPrefix;                  // "http://host[:port]", before each target (http)
};

// The server of one crawl, looked up once.
struct TServer {
  std::vector<ws::TSocketAddress> FAddresses;  // tried in this order until one connects
  std::string FHost;                           // checked against the certificate, sent as SNI
  std::unique_ptr<TTlsConfig> FTls;            // https sources only
  std::optional<std::string> FHostHeader;      // the value of a Host line, when one is sent
  bool FKeepAlive = false;                     // HTTP/1.1 requests on persistent connections
  bool FCompressed = false;                    // requests ask for gzip and deflate bodies
  std::optional<TProxyRoute> FProxy;           // the addresses are then the proxy's
  std::shared_ptr<TServerLogin> FLogin = std::make_shared<TServerLogin>();  // shared by its connections
};

// What the crawl asks of its connections beyond the source itself.
struct TTransportOptions {
  std::string FCaFile{};     // one more trust anchor for https, when not empty
  bool FHostHeader = false;  // send a Host line for a plain http source too
  bool FKeepAlive = false;   // HTTP/1.1 with a Host line, each connection kept for many targets
  bool FCompressed = false;  // "Accept-Encoding: gzip, deflate" in every request, the bodies decoded
  TProxyRequest FProxyRequest{};          // --proxy, --no-proxy, or the environment's (the default)
  TProxyEnvironment FProxyEnvironment{};  // http_proxy, https_proxy, no_proxy as the front end read them
  std::optional<TLogin> FLogin = std::nullopt;  // the user name and password for the server, if any
  std::optional<TLoginOrigin> FLoginFor = std::nullopt;  // the only server it is for; none: the source's
  bool FAllowPlainPassword = false;             // the login may go out over plain http too
};

// The addresses of a dotted IPv4 address (255.255.255.255 goes to the lookup), an IPv6
// literal, or a host name (all of them, IPv4 and IPv6, in the resolver's order), with the
// source's port, and the TLS settings of an https source. The Host line is sent over TLS,
// for a source that names a port, when asked, and always with persistent connections
// (HTTP/1.1 requires it). With a proxy (ChooseProxy's) the addresses are the proxy's, the
// server's name is left to it, and the route says how requests go through it. Raises
// "<host> : serveur inconnu" (the proxy's host, with one) when the lookup finds nothing,
// ECrawlAborted on abort, and the TLS settings' failures. The server's login is the options'
// one, sent over plain http only when they allow it; raises KMsgUserWithColon for its user.
TServer ResolveServer(const TSourceAddress& source, const TTransportOptions& options, const TAbortSignal& abort,
                      const std::optional<TProxyAddress>& proxy = std::nullopt);
