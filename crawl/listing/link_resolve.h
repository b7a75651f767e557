// Where a link of a page leads, as a pure function on bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Where a page was fetched from.
struct TLinkOrigin {
  std::string FScheme = "http";  // "http" or "https"
  std::string FHost;             // as addresses write it: an IPv6 literal in brackets
  std::uint16_t FPort = 80;
};

// Resolves an href (its character references already decoded) against the page fetched as
// pageTarget from `origin`, as a browser does: surrounding white space and any fragment (of
// the href or of the page) dropped; an absolute path, a path relative to the page's folder
// (with "./" and "../" segments removed), a query alone (the page's path with it), or
// "SCHEME://host/..." and "//host/..." naming the page's scheme, its host (in any letter
// case, a user part aside) and its port (written, or the scheme's own: 80, 443). A query is
// kept as written; space, control and non-ASCII bytes are percent-encoded, as a browser
// sends them. Returns the request target (from "/"), or nothing for another host, port or
// scheme.
std::optional<std::string> ResolveLink(std::string_view href, const TLinkOrigin& origin,
                                       std::string_view pageTarget);
// The same for an href as a page writes it, its character references decoded first.
std::optional<std::string> ResolveHref(std::string_view href, const TLinkOrigin& origin, std::string_view pageTarget);
