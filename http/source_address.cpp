#include "http/source_address.h"

#include "http/host_port.h"
#include "http/messages.h"
#include "platform/ascii_case.h"
#include "platform/crawl_error.h"

namespace {

TScheme SchemeOf(std::string_view scheme) {
  const std::string lower = AsciiLowered(scheme);
  if (lower == "http") return TScheme::Http;
  if (lower == "https") return TScheme::Https;
  Fail("unknown scheme \"" + std::string(scheme) + "\": the source must start with http:// or https://");
}

// Fills host and port from the authority ("host", "host:port", "[v6]", "[v6]:port").
void ReadAuthority(std::string_view authority, TSourceAddress& address) {
  if (authority.find('@') != std::string_view::npos) Fail(KMsgSourceWithLogin);
  const THostPort hostPort = ReadHostPort(authority, "the source", "port");
  address.FHost = hostPort.FHost;
  address.FHostText = hostPort.FHostText;
  address.FPort = hostPort.FPort;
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
  const bool holdsAt = text.find('@') != std::string_view::npos;
  // The fragment is the browser's own (a place in the page): a server never sees it.
  text = WithoutSpacesAround(text.substr(0, text.find('#')));
  TSourceAddress address;
  std::string_view rest = text;
  if (const auto scheme = text.find("://"); scheme != std::string_view::npos) {
    address.FScheme = SchemeOf(text.substr(0, scheme));
    rest = text.substr(scheme + 3);
  }
  const auto slash = rest.find('/');
  try {
    ReadAuthority(rest.substr(0, slash), address);
  } catch (const ECrawlError&) {
    // An authority that does not read, with an "@" further on, is most likely a login whose
    // password holds a "/" or a "#": the authority's own message would quote a piece of it.
    if (holdsAt) Fail(KMsgSourceWithLogin);
    throw;
  }
  // Without a "/" the host itself would be sent as the target; ask for the root instead,
  // as a browser does.
  address.FPath = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  return address;
}
