#include "http/source_address.h"

#include <cctype>

#include "platform/crawl_error.h"

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

TScheme SchemeOf(std::string_view scheme) {
  const std::string lower = Lower(scheme);
  if (lower == "http") return TScheme::Http;
  if (lower == "https") return TScheme::Https;
  Fail("unknown scheme \"" + std::string(scheme) + "\": the source must start with http:// or https://");
}

std::uint16_t PortOf(std::string_view digits) {
  const std::string shown(digits);
  if (digits.empty() || digits.size() > 5) Fail("port out of range: \"" + shown + "\" (1 to 65535)");
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') Fail("port out of range: \"" + shown + "\" (1 to 65535)");
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) Fail("port out of range: \"" + shown + "\" (1 to 65535)");
  return static_cast<std::uint16_t>(value);
}

// Fills host and port from the authority ("host", "host:port", "[v6]", "[v6]:port").
void ReadAuthority(std::string_view authority, TSourceAddress& address) {
  if (authority.find('@') != std::string_view::npos)
    Fail("the source holds a user name or password; give the address without them");
  std::string_view host = authority;
  std::string_view port;
  bool hasPort = false;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) Fail("malformed IPv6 address in the source: no closing \"]\"");
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':')
      Fail("malformed IPv6 address in the source: text after \"]\"");
    hasPort = !rest.empty();
    if (hasPort) port = rest.substr(1);
    address.FHost = std::string(host.substr(1, host.size() - 2));
  } else {
    const auto colon = authority.find(':');
    hasPort = colon != std::string_view::npos;
    if (hasPort) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    address.FHost = std::string(host);
  }
  if (address.FHost.empty()) Fail("the source names no host");
  address.FHostText = std::string(host);
  if (hasPort) address.FPort = PortOf(port);
}

// A source pasted with the spaces or the line end around it copied too.
std::string_view WithoutSpacesAround(std::string_view text) {
  constexpr std::string_view KSpaces = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(KSpaces);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(KSpaces) + 1 - first);
}

}  // namespace

std::uint16_t TSourceAddress::Port() const {
  if (FPort) return *FPort;
  return FScheme == TScheme::Https ? 443 : 80;
}

std::string TSourceAddress::HostHeader() const {
  if (!FPort) return FHostText;
  return FHostText + ":" + std::to_string(*FPort);
}

bool TSourceAddress::NeedsHostHeader() const { return FScheme == TScheme::Https || FPort.has_value(); }

TSourceAddress ParseSourceAddress(std::string_view text) {
  // The fragment is the browser's own (a place in the page): a server never sees it.
  text = WithoutSpacesAround(text.substr(0, text.find('#')));
  TSourceAddress address;
  std::string_view rest = text;
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
    address.FScheme = SchemeOf(text.substr(0, scheme));
    rest = text.substr(scheme + 3);
  }
  const auto slash = rest.find('/');
  ReadAuthority(rest.substr(0, slash), address);
  // Without a "/" the host itself would be sent as the target; ask for the root instead,
  // as a browser does.
  address.FPath = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  return address;
}
