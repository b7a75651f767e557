// The address of an HTTP proxy, as http_proxy, https_proxy or --proxy give it. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TProxyAddress {
  std::string FHost;                    // to look up or connect to: an IPv6 literal without brackets
  std::string FHostText;                // the host as written, brackets kept
  std::uint16_t FPort = 80;             // the named port, else 80 (the http scheme's)
  std::optional<std::string> FUser;     // percent-decoded, when the address names one
  std::string FPassword;                // percent-decoded; empty when none is named

  // The address as the user is shown it: "http://", the user name if any and "@", the host
  // and ":PORT"; never the password.
  std::string Shown() const;
  // The value of a Proxy-Authorization line ("Basic " and the base64 of "user:password"),
  // or nothing when the address names no user.
  std::optional<std::string> Authorization() const;
};

// Reads "http://user:pass@proxy.example.org:3128/", "proxy:3128", "[::1]:8080"... A text
// without "://" is an http address; a path after the host is ignored, the user name and
// password are percent-decoded (a "%" not followed by two hex digits stays as it is), and
// the last "@" ends them. Raises a crawl error with a plain-English message for a scheme
// other than http, a user name with a colon (%3A), an empty host, a malformed IPv6 literal, a host with spaces or control
// bytes, or a port that is not a number from 1 to 65535. No message quotes the user name
// or the password.
TProxyAddress ParseProxyAddress(std::string_view text);
