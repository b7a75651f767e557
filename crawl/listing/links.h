// The listing reader for viewers whose pages link each entry with ordinary hrefs, as a pure
// function on a page's bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "crawl/listing/link_resolve.h"
#include "crawl/listing/listed_target.h"

// Every href value of the page (attribute name in any letter case, value quoted with " or '
// or unquoted), as written, in page order.
std::vector<std::string_view> HrefValuesOf(std::string_view page);

// The targets a listing page fetched as pageTarget from origin links to, in page order: each
// href decoded and resolved as a browser does; a direct child of the listing's folder ending
// in "/" is a listing (never "Attic/"); a direct child whose query holds "rev=" or
// "revision=" with a value is a file, fetched as its path with that first parameter. Both
// keep the link's parameters that choose a repository or branch, as written and in order,
// and drop the rest; a link that chooses another than the page's own is left out. Each name
// is kept once, at its first such link; every other link is left out. Never fails.
std::vector<TListedTarget> ReadListingLinks(std::string_view page, const TLinkOrigin& origin,
                                            std::string_view pageTarget);
