// Source addresses from arbitrary text: either the plain-English crawl error, or an address
// with a host, a port from 1 to 65535 and a path from "/", whose Host line reads back as the
// same host and port.
#include <cstdint>
#include <string>

#include "http/source_address.h"
#include "platform/crawl_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  TSourceAddress address;
  try {
    address = ParseSourceAddress(text);
  } catch (const ECrawlError& e) {
    if (e.Message().empty()) __builtin_trap();
    return 0;
  }
  if (address.FHost.empty() || address.FPath.empty() || address.FPath[0] != '/') __builtin_trap();
  if (address.Port() == 0) __builtin_trap();
  const std::string scheme = address.FScheme == TScheme::Https ? "https://" : "http://";
  const TSourceAddress again = ParseSourceAddress(scheme + address.HostHeader() + address.FPath);
  if (again.FHost != address.FHost || again.Port() != address.Port() || again.FPath != address.FPath) __builtin_trap();
  return 0;
}
