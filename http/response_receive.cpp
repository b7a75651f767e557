// The receives of one response on a connection, for the head and the body alike: where the
// data ends (the peer's close, or the framing the head gave), and how slowly it may come.
#include <algorithm>
#include <cstring>
#include <string>

#include "http/connection.h"

namespace {

// Bytes per receive while the head is read: a head is a few hundred bytes, and what comes
// after it is the body's, read with the body's own receives.
constexpr int KHeadChunk = 80;

}  // namespace

void TConnection::BeginResponse() {
  FResponse.Reset(FCompressed);
  FHeadBody.clear();
  FHeadBodyTaken = 0;
  FHeadCut = false;
  FPeerGone = false;
  FPace.Reset();
}

std::string TConnection::ReadHeadLine() {
  for (;;) {
    if (auto line = FResponse.NextHeadLine()) return std::move(*line);
    if (FResponse.HeadEnded() || FHeadCut) return {};
    char chunk[KHeadChunk];
    const int n = Receive(chunk, sizeof chunk);
    if (n == 0) {
      FHeadCut = true;
      return FResponse.TakePartialLine();
    }
    FResponse.Feed(std::string_view(chunk, static_cast<std::size_t>(n)), FHeadBody);
  }
}

int TConnection::ReceiveBody(char* data, int len) {
  // What came with the head is the body's first bytes; the receive that follows goes to the
  // room left after them, as it would have gone had the head not been read apart.
  const auto left = static_cast<std::size_t>(len);
  const std::size_t given = std::min(FHeadBody.size() - FHeadBodyTaken, left);
  std::memcpy(data, FHeadBody.data() + FHeadBodyTaken, given);
  FHeadBodyTaken += given;
  if (given == left) return len;
  return static_cast<int>(given) + ReceiveFromPeer(data + given, static_cast<int>(left - given));
}

int TConnection::ReceiveFromPeer(char* data, int len) {
  // A receive may bring no byte of the body (a chunk's size line alone): 0 is only ever
  // the body's end.
  while (!FResponse.BodyDone()) {
    const int n = Receive(data, len);
    if (n == 0) {
      FResponse.FeedEnd();
      return 0;
    }
    // A raw body is the received bytes themselves, cut at its end: they stay where they are.
    if (FResponse.BodyIsRaw()) {
      const auto kept = FResponse.TakeRawBody(static_cast<std::size_t>(n));
      if (kept > 0) return static_cast<int>(kept);
      continue;
    }
    // What the reader keeps of the received bytes is the body's: chunk framing is not, nor
    // are bytes beyond the body's end. Decoded bytes are never more than those received.
    FBodyChunk.clear();
    FResponse.Feed(std::string_view(data, static_cast<std::size_t>(n)), FBodyChunk);
    std::copy(FBodyChunk.begin(), FBodyChunk.end(), data);
    if (!FBodyChunk.empty()) return static_cast<int>(FBodyChunk.size());
  }
  return 0;
}
