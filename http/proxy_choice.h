// Which proxy, if any, a crawl's connections go through: from the environment's http_proxy,
// https_proxy and no_proxy, or from --proxy and --no-proxy. Pure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/proxy_address.h"
#include "http/source_address.h"

// What the user asked: the environment's proxies (the default), the one given with
// --proxy, or none at all (--no-proxy).
struct TProxyRequest {
  enum class TFrom { Environment, Given, None };
  TFrom FFrom = TFrom::Environment;
  std::string FGiven;  // the address of --proxy, for TFrom::Given
};

// The proxy variables of an environment, as read. A variable that is not set is absent;
// one set to the empty text is present and empty.
struct TProxyEnvironment {
  std::optional<std::string> FHttpProxy;      // http_proxy (HTTP_PROXY is never read)
  std::optional<std::string> FHttpsProxy;     // https_proxy, else HTTPS_PROXY
  std::string FHttpsName = "https_proxy";     // the one of the two that was read
  std::optional<std::string> FNoProxy;        // no_proxy, else NO_PROXY
};

// Reads the variables through `get` (getenv, or a table in a test), the lower-case name
// first: when it is set, even to the empty text, the upper-case one is not read. HTTP_PROXY
// is never read: a CGI program finds there what a client sent as its "Proxy:" header.
// Never fails.
TProxyEnvironment ReadProxyEnvironment(const std::function<const char*(const char*)>& get);

// True when the no_proxy list sends a connection to host:port directly. The list is
// separated by commas or spaces; each entry is "*" (every host), a name that matches itself
// and every name under it ("example.org" and ".example.org" both match "example.org" and
// "cvs.example.org", never "badexample.org"; "*.example.org" reads as ".example.org"), an
// IPv4 or IPv6 literal (brackets optional) that matches that address however it is
// written, or such a literal with "/BITS" that matches its network. An entry may end in
// ":PORT" ("[v6]:PORT" for IPv6), and then matches that port alone. Names compare
// without regard to case or a final dot. An entry that reads as none of these matches
// nothing. `host` is the source's host as it is looked up (an IPv6 literal without
// brackets). Never fails.
bool IsExemptFromProxy(std::string_view noProxy, std::string_view host, std::uint16_t port);

// The proxy the source's connections go through, or nothing for a direct connection:
// with TFrom::None nothing; with TFrom::Given that address; from the environment
// https_proxy for an https source and http_proxy for an http one (a variable set to the
// empty text is as good as unset). no_proxy holds in both of the last two cases. Raises
// ParseProxyAddress's failures, each message saying where the address came from.
std::optional<TProxyAddress> ChooseProxy(const TSourceAddress& source, const TProxyRequest& request,
                                         const TProxyEnvironment& environment);
