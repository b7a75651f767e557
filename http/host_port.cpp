/*
 * Splits an address at its closing bracket or first colon, then checks the host before the port,
 * so an address wrong in both fails for its host.
 */
#include "http/host_port.h"

#include "platform/crawl_error.h"

namespace {

std::uint16_t PortOf(std::string_view digits, std::string_view portWord) {
  const std::string message = std::string(portWord) + " out of range: \"" + std::string(digits) + "\" (1 to 65535)";
  // Five digits make at most 99999, so the sum below cannot overflow; "00080" passes as 80,
  // "000080" fails.
  if (digits.empty() || digits.size() > 5) Fail(message);
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') Fail(message);
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) Fail(message);
  return static_cast<std::uint16_t>(value);
}

}  // namespace

THostPort ReadHostPort(std::string_view authority, std::string_view where, std::string_view portWord) {
  THostPort address;
  std::string_view host = authority;
  // Stays empty without a colon, while "host:" sets it to empty text, which PortOf refuses.
  std::optional<std::string_view> port;
  if (!authority.empty() && authority.front() == '[') {
    const std::string malformed = "malformed IPv6 address in " + std::string(where);
    const auto close = authority.find(']');
    if (close == std::string_view::npos) Fail(malformed + ": no closing \"]\"");
    host = authority.substr(0, close + 1);
    const std::string_view rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') Fail(malformed + ": text after \"]\"");
    if (!rest.empty()) port = rest.substr(1);
    // "[::1]:80" leaves "[::1]" in host, and its 3 inner characters "::1" go here; "[]" gives an
    // empty name, refused below.
    address.FHost = std::string(host.substr(1, host.size() - 2));
  } else {
    // An IPv6 literal needs its brackets: "fe80::1" would split into "fe80" and the bad port ":1".
    if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    address.FHost = std::string(host);
  }
  if (address.FHost.empty()) Fail(std::string(where) + " names no host");
  address.FHostText = std::string(host);
  if (port) address.FPort = PortOf(*port, portWord);
  return address;
}

std::string_view WithoutSpacesAround(std::string_view text) {
  constexpr std::string_view KSpaces = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(KSpaces);
  if (first == std::string_view::npos) return {};
  // The result views the caller's text, which must outlive it.
  return text.substr(first, text.find_last_not_of(KSpaces) + 1 - first);
}
