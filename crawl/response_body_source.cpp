/*
 * Lends each received piece as a view the next call overwrites.
 */
#include "crawl/response_body_source.h"

std::string_view TResponseBodySource::NextBytes() {
  const int n = FConnection.ReceiveBody(FChunk, sizeof FChunk);
  return std::string_view(FChunk, static_cast<std::size_t>(n));
}
