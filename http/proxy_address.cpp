#include "http/proxy_address.h"

#include <cctype>

#include "http/basic_auth.h"
#include "platform/crawl_error.h"
#include "platform/hex_digit.h"

namespace {

std::string PercentDecoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      decoded += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
      continue;
    }
    decoded += text[i];
  }
  return decoded;
}

std::uint16_t PortOf(std::string_view digits) {
  const std::string message = "proxy port out of range: \"" + std::string(digits) + "\" (1 to 65535)";
  if (digits.empty() || digits.size() > 5) Fail(message);
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') Fail(message);
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) Fail(message);
  return static_cast<std::uint16_t>(value);
}

// Fills host and port from "host", "host:port", "[v6]" or "[v6]:port".
void ReadHostAndPort(std::string_view authority, TProxyAddress& proxy) {
  std::string_view host = authority;
  std::optional<std::string_view> port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) Fail("malformed IPv6 address in the proxy address: no closing \"]\"");
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') Fail("malformed IPv6 address in the proxy address: text after \"]\"");
    if (!rest.empty()) port = rest.substr(1);
    proxy.FHost = std::string(host.substr(1, host.size() - 2));
  } else {
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    proxy.FHost = std::string(host);
  }
  if (proxy.FHost.empty()) Fail("the proxy address names no host");
  for (const char c : proxy.FHost)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) Fail("the proxy address holds a space or a control character");
  proxy.FHostText = std::string(host);
  if (port) proxy.FPort = PortOf(*port);
}

std::string_view WithoutSpacesAround(std::string_view text) {
  constexpr std::string_view KSpaces = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(KSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(KSpaces) + 1 - first);
}

}  // namespace

std::string TProxyAddress::Shown() const {
  std::string shown = "http://";
  if (FUser) shown += *FUser + "@";
  return shown + FHostText + ":" + std::to_string(FPort);
}

std::optional<std::string> TProxyAddress::Authorization() const {
  if (!FUser) return std::nullopt;
  return BasicAuthorizationOf(TLogin{*FUser, FPassword});
}

TProxyAddress ParseProxyAddress(std::string_view text) {
  text = WithoutSpacesAround(text);
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
    std::string name(text.substr(0, scheme));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The scheme is named only when it is plain: one the user wrote by mistake may hold
    // anything, a password included.
    if (name != "http") {
      const bool plain = !name.empty() && name.size() <= 10 &&
                         name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789+-.") == std::string::npos;
      Fail((plain ? "unsupported proxy scheme \"" + name + "\"" : std::string("unsupported proxy scheme")) +
           ": the proxy address must start with http://");
    }
    text = text.substr(scheme + 3);
  }
  TProxyAddress proxy;
  // The last "@" ends the user name and password even when a "/" in the password was not
  // escaped: so no part of it is ever read, and quoted, as the host or the port.
  if (const auto at = text.rfind('@'); at != std::string_view::npos) {
    const std::string_view userInfo = text.substr(0, at);
    const auto colon = userInfo.find(':');
    proxy.FUser = PercentDecoded(userInfo.substr(0, colon));
    // Only an escaped one can be there, and the proxy would split the name at it.
    if (proxy.FUser->find(':') != std::string::npos) Fail("the proxy user name cannot hold a colon (:)");
    if (colon != std::string_view::npos) proxy.FPassword = PercentDecoded(userInfo.substr(colon + 1));
    text = text.substr(at + 1);
  }
  ReadHostAndPort(text.substr(0, text.find_first_of("/?#")), proxy);
  return proxy;
}
