// Reading a listing page from the open connection.
#pragma once

#include <string>

#include "crawl/crawl_context.h"

// The rest of the response to the end of the body, each line followed by one LF (one is
// added after a last line without it). Raises "erreur de lecture" with the code,
// "ligne trop longue..." for a line past 16 MiB, and "listing page too large..." for a page
// past 64 MiB (at once when its Content-Length says so).
std::string ReadListingBody(TConnection& connection);

// Reads the whole page, then pushes onto FPending, in page order, the targets it lists, read
// the way the page calls for (the page being `base` from FOrigin). Raises "erreur de lecture"
// with the code.
void ParseListing(TCrawlContext& context, const std::string& base);
// The same, reading from `connection` and pushing onto `found`.
void ParseListing(TConnection& connection, const TLinkOrigin& origin, const std::string& base,
                  std::vector<TListedTarget>& found);
