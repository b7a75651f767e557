// Receiving a listing page whole from the open connection.
#pragma once

#include <string>

#include "crawl/crawl_context.h"

// The rest of the response to the end of the body, each line followed by one LF (one is
// added after a last line without it), decoded when it came in gzip or deflate. Raises
// "erreur de lecture" with the code, "ligne trop longue..." for a line past 16 MiB,
// "listing page too large..." for a page past 64 MiB (at once when its Content-Length says
// so; decoded, once it passes it), and a coded body's failures ("the gzip body is corrupt...").
std::string ReadListingBody(TConnection& connection);
