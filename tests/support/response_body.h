// The rest of a response's body, read as the crawl's body readers read it.
#pragma once

#include <string>

#include "http/connection.h"

// Every byte of the body through TConnection::ReceiveBody, `piece` bytes at a time at most.
// Raises what ReceiveBody raises.
inline std::string ReadBody(TConnection& connection, int piece = 512) {
  std::string body;
  std::string buffer(static_cast<std::size_t>(piece), '\0');
  for (int n; (n = connection.ReceiveBody(buffer.data(), piece)) > 0;) body.append(buffer.data(), static_cast<std::size_t>(n));
  return body;
}
