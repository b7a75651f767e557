// Reading the response line by line from the current connection.
#pragma once

#include <string>
#include <string_view>

#include "http/connection.h"

// Bytes per receive while reading lines.
inline constexpr int KLineChunk = 80;

// The bytes before the next delimiter, removed from FBuffer with the delimiter. When the data
// ends first (the peer closed, or the body reached its length): the rest of FBuffer,
// FEndOfData set when it was empty. Raises what ReceiveResponse raises, and
// "ligne trop longue..." past 16 MiB.
std::string ReadUntil(TConnection& connection, std::string_view delimiter);
