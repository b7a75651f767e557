// The receives of one response, for the head and every body reader alike: where the data
// ends (the peer's close, or the length the head gave), and how slowly it may come.
#pragma once

#include <cstdint>
#include <optional>

#include "http/connection.h"

// Starts a new response: its head still to come, the low-speed rule from its first byte.
// Never fails.
void BeginResponse(TConnection& connection);
// The next line of the head, received 80 bytes at a time through the response reader
// (CR LF or a bare LF ends it); "" once the head has ended. When the peer closes first, the
// bytes of an unfinished line come as a last line, then "" with FHeadCut set. Whatever of the
// body comes with the head goes to FBuffer, cut at the body's Content-Length. Raises what a
// receive raises, and "ligne trop longue..." past 16 MiB.
std::string ReadHeadLine(TConnection& connection);
// The next bytes of the body, at most `len`, into `data`: the count, or 0 at the end of the
// body (its last chunk, its Content-Length reached, or the peer's close). Raises "erreur de lecture" with the
// code on a failed or timed-out receive, "transfert incomplet" when the peer closes before the
// body's end, a chunked body's failures, and a low-speed failure when the response stays under the low-speed limit.
int ReceiveResponse(TConnection& connection, char* data, int len);
