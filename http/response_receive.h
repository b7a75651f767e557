// The receives of one response, for the head and every body reader alike: where the data
// ends (the peer's close, or the length the head gave), and how slowly it may come.
#pragma once

#include <cstdint>
#include <optional>

#include "http/connection.h"

// Starts a new response: no length known, the low-speed rule from its first byte. Never fails.
void BeginResponse(TConnection& connection);
// The head has ended. With a length, the body is exactly that many bytes: whatever of
// FBuffer lies beyond them is dropped, and the receives stop there. Never fails.
void BeginBody(TConnection& connection, std::optional<std::uint64_t> length);
// The next bytes of the response, at most `len`, into `data`: the count, or 0 at the end of
// the data. Raises "erreur de lecture" with the code on a failed or timed-out receive,
// "transfert incomplet" when the peer closes before the body's length, and a low-speed
// failure when the response stays under the low-speed limit.
int ReceiveResponse(TConnection& connection, char* data, int len);
// The text of the low-speed failure under these limits.
std::string TooSlowMessage(const ws::TNetLimits& limits);
