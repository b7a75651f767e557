// The source text as an address: scheme, host, port and the first request target. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TScheme { Http, Https };

struct TSourceAddress {
  TScheme FScheme = TScheme::Http;
  std::string FHost;                   // to look up or connect to: an IPv6 literal without brackets
  std::string FHostText;               // the host as the source writes it, brackets kept
  std::optional<std::uint16_t> FPort;  // only when the source names one
  std::string FPath;                   // the first request target, from "/" on

  // The port to connect to: the named one, else 80 for http and 443 for https.
  std::uint16_t Port() const;
  // The value of a Host line for this source: the host as written, ":PORT" when one is named.
  std::string HostHeader() const;
  // True when the request must carry a Host line: over TLS, or when the source names a port.
  bool NeedsHostHeader() const;
};

// Splits a source such as "https://cvs.example.org:8443/cgi-bin/viewvc.cgi/mod/". White
// space around the text and a fragment ("#..." to the end) are dropped. A text without "://"
// is an http source. The host ends at the first "/" after the scheme; the
// path is "/" when there is none. Raises a crawl error with a plain-English message for an
// unknown scheme, a user name or password, an empty host, a malformed IPv6 literal or a port
// that is not a number from 1 to 65535.
TSourceAddress ParseSourceAddress(std::string_view text);
