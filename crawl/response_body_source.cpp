#include "crawl/response_body_source.h"

#include "http/response_receive.h"

TResponseBodySource::~TResponseBodySource() {
  FConnection.FBuffer.clear();
  FConnection.FSearched = 0;
}

std::string_view TResponseBodySource::NextBytes() {
  if (!FHeadBytesGiven) {
    FHeadBytesGiven = true;
    if (!FConnection.FBuffer.empty()) return FConnection.FBuffer;
  }
  const int n = ReceiveResponse(FConnection, FChunk, sizeof FChunk);
  return std::string_view(FChunk, n > 0 ? static_cast<std::size_t>(n) : 0);
}
