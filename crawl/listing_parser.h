// Reading a listing page from the open connection.
#pragma once

#include <string>

#include "crawl/crawl_context.h"

// The rest of the response (lines up to LF, through the line reader) to the end of the body,
// each line followed by one LF. Raises "erreur de lecture" with the code.
std::string ReadListingBody(TConnection& connection);

// Reads the whole page, then pushes onto FPending, in page order, the targets it lists, read
// the way the page calls for (the page being `base` from FOrigin). Raises "erreur de lecture"
// with the code.
void ParseListing(TCrawlContext& context, const std::string& base);
