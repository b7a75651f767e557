// Where a link of a page leads, as a pure function on bytes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// Resolves an href (its character references already decoded) against the page fetched as
// pageTarget from host, as a browser does: surrounding white space and any fragment (of the
// href or of the page) dropped; an absolute path, a path relative to the page's folder (with
// "./" and "../" segments removed), a query alone (the page's path with it), or
// "http://host/..." and "//host/..." naming the same host (letter case, a user part and port
// 80 aside). A query is kept as written; space, control and non-ASCII bytes are
// percent-encoded, as a browser sends them. Returns the request target (from "/"), or
// nothing for another host or another scheme.
std::optional<std::string> ResolveLink(std::string_view href, std::string_view host,
                                       std::string_view pageTarget);
