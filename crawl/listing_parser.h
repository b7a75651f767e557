// Reading a listing page from the open connection.
#pragma once

#include <string>

#include "crawl/crawl_context.h"

// Reads the page line by line (LF) to the peer's close and pushes `base` + each link the
// scanner finds onto FPending, in line order. Raises "erreur de lecture" with the code.
void ParseListing(TCrawlContext& context, const std::string& base);
