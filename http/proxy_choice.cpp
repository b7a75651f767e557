#include "http/proxy_choice.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

#include "platform/ascii_case.h"
#include "platform/crawl_error.h"

namespace {

std::optional<std::string> Variable(const std::function<const char*(const char*)>& get, const char* name) {
  if (const char* value = get(name)) return std::string(value);
  return std::nullopt;
}

// A name compared as DNS compares it: case and a final dot aside.
std::string NameKey(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return AsciiLowered(name);
}

// An IPv4 or IPv6 literal as its bytes (4 or 16 of them), or nothing.
struct TIpBytes {
  std::array<unsigned char, 16> FBytes{};
  int FSize = 0;
};

std::optional<TIpBytes> IpBytesOf(std::string_view text) {
  const std::string literal(text);
  TIpBytes ip;
  if (inet_pton(AF_INET, literal.c_str(), ip.FBytes.data()) == 1) {
    ip.FSize = 4;
    return ip;
  }
  if (inet_pton(AF_INET6, literal.c_str(), ip.FBytes.data()) == 1) {
    ip.FSize = 16;
    return ip;
  }
  return std::nullopt;
}

// True when the first `bits` bits of the two addresses of one family agree.
bool SameNetwork(const TIpBytes& a, const TIpBytes& b, int bits) {
  if (a.FSize != b.FSize || bits < 0 || bits > a.FSize * 8) return false;
  const int whole = bits / 8;
  if (std::memcmp(a.FBytes.data(), b.FBytes.data(), static_cast<std::size_t>(whole)) != 0) return false;
  if (bits % 8 == 0) return true;
  const auto mask = static_cast<unsigned char>(0xFF << (8 - bits % 8));
  return (a.FBytes[whole] & mask) == (b.FBytes[whole] & mask);
}

std::optional<int> NumberOf(std::string_view digits, int most) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > most) return std::nullopt;
  return value;
}

// One no_proxy entry taken apart: the host or address, its network's bits, its port.
struct TExemption {
  std::string_view FHost;
  std::optional<std::string_view> FBits;
  std::optional<std::string_view> FPort;
};

TExemption ExemptionOf(std::string_view entry) {
  TExemption exemption;
  if (entry.front() == '[') {
    const auto close = entry.find(']');
    if (close == std::string_view::npos) return {{}, std::nullopt, std::nullopt};
    exemption.FHost = entry.substr(1, close - 1);
    entry = entry.substr(close + 1);
  } else {
    const auto colon = entry.find(':');
    // More than one colon: an IPv6 literal without brackets, which names no port.
    const bool v6 = colon != std::string_view::npos && entry.find(':', colon + 1) != std::string_view::npos;
    const auto end = v6 ? entry.find('/') : entry.find_first_of(":/");
    exemption.FHost = entry.substr(0, end);
    entry = end == std::string_view::npos ? std::string_view{} : entry.substr(end);
  }
  if (!entry.empty() && entry.front() == '/') {
    const auto colon = entry.find(':');
    exemption.FBits = entry.substr(1, colon == std::string_view::npos ? std::string_view::npos : colon - 1);
    entry = colon == std::string_view::npos ? std::string_view{} : entry.substr(colon);
  }
  if (!entry.empty() && entry.front() == ':') exemption.FPort = entry.substr(1);
  else if (!entry.empty()) exemption.FPort = entry;  // text after "]" that is no port: matches nothing
  return exemption;
}

bool Matches(std::string_view entry, std::string_view host, std::uint16_t port) {
  if (entry == "*") return true;
  const TExemption exemption = ExemptionOf(entry);
  if (exemption.FPort) {
    const auto named = NumberOf(*exemption.FPort, 65535);
    if (!named || *named != port) return false;
  }
  if (const auto address = IpBytesOf(exemption.FHost)) {
    const auto target = IpBytesOf(host);
    if (!target) return false;
    int bits = address->FSize * 8;
    if (exemption.FBits) {
      const auto named = NumberOf(*exemption.FBits, address->FSize * 8);
      if (!named) return false;
      bits = *named;
    }
    return SameNetwork(*address, *target, bits);
  }
  // An address is matched by addresses alone: "0.0.1" is no domain of 127.0.0.1.
  if (exemption.FBits || IpBytesOf(host)) return false;
  std::string_view name = exemption.FHost;
  if (name.substr(0, 2) == "*.") name.remove_prefix(1);
  if (!name.empty() && name.front() == '.') name.remove_prefix(1);
  const std::string key = NameKey(name);
  if (key.empty()) return false;
  const std::string target = NameKey(host);
  if (target == key) return true;
  return target.size() > key.size() && target.compare(target.size() - key.size(), key.size(), key) == 0 &&
         target[target.size() - key.size() - 1] == '.';
}

TProxyAddress ParsedFrom(const std::string& text, const std::string& where) {
  try {
    return ParseProxyAddress(text);
  } catch (const ECrawlError& e) {
    Fail(where + ": " + e.Message());
  }
}

}  // namespace

TProxyEnvironment ReadProxyEnvironment(const std::function<const char*(const char*)>& get) {
  TProxyEnvironment environment;
  environment.FHttpProxy = Variable(get, "http_proxy");
  environment.FHttpsProxy = Variable(get, "https_proxy");
  if (!environment.FHttpsProxy) {
    environment.FHttpsProxy = Variable(get, "HTTPS_PROXY");
    environment.FHttpsName = "HTTPS_PROXY";
  }
  environment.FNoProxy = Variable(get, "no_proxy");
  if (!environment.FNoProxy) environment.FNoProxy = Variable(get, "NO_PROXY");
  return environment;
}

bool IsExemptFromProxy(std::string_view noProxy, std::string_view host, std::uint16_t port) {
  constexpr std::string_view KSeparators = ", \t\r\n";
  for (std::size_t at = noProxy.find_first_not_of(KSeparators); at != std::string_view::npos;) {
    const auto end = noProxy.find_first_of(KSeparators, at);
    if (Matches(noProxy.substr(at, end - at), host, port)) return true;
    at = noProxy.find_first_not_of(KSeparators, end);
  }
  return false;
}

std::optional<TProxyAddress> ChooseProxy(const TSourceAddress& source, const TProxyRequest& request,
                                         const TProxyEnvironment& environment) {
  if (request.FFrom == TProxyRequest::TFrom::None) return std::nullopt;
  std::string text = request.FGiven;
  std::string where = "--proxy";
  if (request.FFrom == TProxyRequest::TFrom::Environment) {
    const bool https = source.FScheme == TScheme::Https;
    text = (https ? environment.FHttpsProxy : environment.FHttpProxy).value_or("");
    where = https ? environment.FHttpsName : "http_proxy";
    if (text.empty()) return std::nullopt;
  }
  if (environment.FNoProxy && IsExemptFromProxy(*environment.FNoProxy, source.FHost, source.Port()))
    return std::nullopt;
  return ParsedFrom(text, where);
}
