#include "http/proxy_address.h"

#include "http/basic_auth.h"
#include "http/host_port.h"
#include "platform/ascii_case.h"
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
    const std::string name = AsciiLowered(text.substr(0, scheme));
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
  const THostPort hostPort = ReadHostPort(text.substr(0, text.find_first_of("/?#")), "the proxy address", "proxy port");
  for (const char c : hostPort.FHost)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) Fail("the proxy address holds a space or a control character");
  proxy.FHost = hostPort.FHost;
  proxy.FHostText = hostPort.FHostText;
  if (hostPort.FPort) proxy.FPort = *hostPort.FPort;
  return proxy;
}
