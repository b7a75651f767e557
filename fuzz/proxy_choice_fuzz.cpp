// Proxy addresses and no_proxy lists from arbitrary text. The input is an address, a zero
// byte, and a no_proxy list. Whether an address is read or refused, what the user is shown
// does not depend on its password; one that is read reads back as the same host and port
// from its host and port alone; a list never fails, "*" in it exempts every host, and a host it
// names as an entry of its own is exempt.
#include <cctype>
#include <cstdint>
#include <string>

#include "http/proxy_address.h"
#include "http/proxy_choice.h"
#include "platform/crawl_error.h"

namespace {

// What the address reads as: its shown form, or the message that refuses it.
std::string OutcomeOf(const std::string& text) {
  try {
    return "read " + ParseProxyAddress(text).Shown();
  } catch (const ECrawlError& e) {
    if (e.Message().empty()) __builtin_trap();
    return "refused " + e.Message();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const auto zero = input.find('\0');
  const std::string text = input.substr(0, zero);
  const std::string noProxy = zero == std::string::npos ? std::string() : input.substr(zero + 1);

  // The password as written, between the first ":" after the scheme and the last "@": the
  // address shows the same, or is refused with the same words, whatever it is.
  const auto scheme = text.find("://");
  const auto at = text.rfind('@');
  const auto colon = text.find(':', scheme == std::string::npos ? 0 : scheme + 3);
  if (at != std::string::npos && colon != std::string::npos && colon < at) {
    std::string masked = text;
    masked.replace(colon + 1, at - colon - 1, at - colon - 1, 'Q');
    if (OutcomeOf(text) != OutcomeOf(masked)) __builtin_trap();
  }

  try {
    const TProxyAddress proxy = ParseProxyAddress(text);
    if (proxy.FHost.empty() || proxy.FPort == 0) __builtin_trap();
    const TProxyAddress again = ParseProxyAddress(proxy.FHostText + ":" + std::to_string(proxy.FPort));
    if (again.FHost != proxy.FHost || again.FPort != proxy.FPort) __builtin_trap();
    // A host of letters and digits (not one of dots alone, say) is exempted by naming it.
    const bool named = std::isalnum(static_cast<unsigned char>(proxy.FHost[0])) && proxy.FHost.find(',') == std::string::npos;
    if (named && !IsExemptFromProxy("x, " + proxy.FHostText + " ,y", proxy.FHost, proxy.FPort)) __builtin_trap();
  } catch (const ECrawlError&) {
  }

  const std::string host = noProxy.substr(0, noProxy.find(','));
  IsExemptFromProxy(noProxy, host, 80);
  if (!IsExemptFromProxy(noProxy + ",*", host, 443)) __builtin_trap();
  return 0;
}
