// Receiving a listing page whole from the open connection.
#pragma once

#include <string>

#include "crawl/crawl_context.h"

// The rest of the response to the end of the body, each line followed by one LF (one is
// added after a last line without it). Raises "erreur de lecture" with the code,
// "ligne trop longue..." for a line past 16 MiB, and "listing page too large..." for a page
// past 64 MiB (at once when its Content-Length says so).
std::string ReadListingBody(TConnection& connection);
