/*
 * Turns box text or a ready-made request into a pair: the full request for the crawls and a text
 * to show. Shown text may come back as input, so reading it needs the previous pair to recover the
 * password.
 */
#include "app/proxy_box.h"

#include "http/proxy_address.h"
#include "platform/ascii_case.h"

namespace {

bool IsNone(const std::string& text) {
  return EqualsIgnoringAsciiCase(text, "none");
}

// The address as written, without ":password" before its last "@" (where ParseProxyAddress
// ends the user name and password).
std::string WithoutPassword(const std::string& address) {
  const auto scheme = address.find("://");
  const auto from = scheme == std::string::npos ? 0 : scheme + 3;
  const auto at = address.rfind('@');
  if (at == std::string::npos || at < from) return address;
  const auto colon = address.find(':', from);
  if (colon == std::string::npos || colon > at) return address;
  return address.substr(0, colon) + address.substr(at);
}

}  // namespace

TProxyBox ReadProxyBox(const std::string& text, const TProxyBox& last) {
  if (text.empty()) return {};
  if (IsNone(text)) return {{TProxyRequest::TFrom::None, {}}, text};
  // Must come before the parse: read afresh, the shown text would give a request without the
  // password.
  if (last.FRequest.FFrom == TProxyRequest::TFrom::Given && text == last.FShown) return last;
  // Called for its exception alone; the result is dropped.
  ParseProxyAddress(text);
  return {{TProxyRequest::TFrom::Given, text}, WithoutPassword(text)};
}

TProxyBox ProxyBoxOf(const TProxyRequest& request) {
  switch (request.FFrom) {
    case TProxyRequest::TFrom::Environment:
      return {};
    case TProxyRequest::TFrom::None:
      return {request, "none"};
    case TProxyRequest::TFrom::Given:
      return {request, WithoutPassword(request.FGiven)};
  }
  return {};
}
